#pragma once

#include "engine/base/Color.h"

#include <string>
#include <utility>
#include <vector>

// The main menu's reply from the game server, read and checked before anything is built or
// cached. Optional members that are missing or of another type read as empty (colours black);
// the parallel lists keep their positions (an entry that is not a string reads as "").
struct MainMenuData {
    struct Topic {
        std::string name;
        std::string icon;
    };

    std::string promoTitle;
    std::vector<Topic> promoSubtopics;
    std::string bannerImage;
    std::string bannerLink;
    std::vector<std::string> invitations;
    std::vector<std::string> invitationPlayerIds;
    std::vector<std::string> invitationTopicNames;
    std::vector<std::string> reports;
    std::vector<std::string> reportPlayerIds;
    std::vector<std::string> reportTopicNames;
    std::vector<Topic> favTopics;
    std::vector<Topic> allTopics;
    std::vector<std::pair<std::string, unsigned>> topicXp;
    std::vector<std::pair<std::string, std::string>> subTopicInfo;

    engine::Color3B bgScreen;
    engine::Color3B bgPromoTopic;
    engine::Color3B bgInvitation;
    engine::Color3B bgReport;
    engine::Color3B bgAllTopic;
    engine::Color3B bgFavoritTopic;
};

// Reads a reply: false, with the reason in `error`, when the text is not a JSON object, carries
// an "error", or lacks "promo_topic" with a string "judul" and an array "subtopics", or an array
// "all_topics". Topic entries without a string "name" are left out.
bool readMainMenuData(const std::string& text, MainMenuData& out, std::string& error);

// Forgets everything the menu and its panels keep for the player in World: the cached reply,
// topic XP, subtopic information and the invitation and report lists. Logout calls it, so the
// next player never sees the last one's menu.
void clearMainMenuCache();

#pragma once

#include "engine/2d/Layer.h"
#include "engine/events/EventListener.h"
#include "screens/IChallengePopupHandler.h"
#include "screens/ILoadingScreen.h"
#include "screens/ScreenKit.h"
#include "ui/AnimatedScrollviewContainer.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Touch;
} // namespace engine
class RemoteSprite;

// One topic's page (World::_topicName), pushed over the main menu: the topic's banner, which
// opens its link in the browser, and one panel of its subtopics, each leading on to a match or a
// ranking. The overlay stays up until both the reply and the banner are there; the back key pops
// the screen from the start.
class SubTopicSelectState : public screen_kit::Screen<SubTopicSelectState>,
                            public AnimatedScrollviewContainer,
                            public ILoadingScreen,
                            public IChallengePopupHandler {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/Topik_list.json";

    // The "topics" object of a reply; every text "" and no tags when absent or of another type.
    struct TopicPage {
        std::string banner;
        std::vector<std::string> tags;
        std::string name;
        std::string icon;
        std::string bgScreenColor;
        std::string bgPanelColor;
        std::string link;
    };

    bool init() override;

    void onLoading() override {}
    void initChallengeScreenParent() override { _challengeParent = this; }

    // The page of a reply; false for a refusal or a reply without "topics", which leaves the
    // page at its defaults.
    [[nodiscard]] static bool parseSubTopics(const std::string& body, TopicPage& page);
    void onGetSubTopics(const std::string& body);
    // The banner download ended (null: the banner was already there).
    void onBannerLoaded(RemoteSprite* image);
    void setupGUI();
    void onBannerClicked(engine::Node* sender, engine::Touch* touch);

    const std::string& getBannerLink() const { return _bannerLink; }

private:
    void logPageView() const;

    std::string _subTopicData;
    std::string _bannerLink;
    bool _bannerReady = false;
    bool _built = false;
    // Held by the banner download's callback, which may outlive this screen: the callback acts
    // only while the token lives.
    std::shared_ptr<int> _lifeline = std::make_shared<int>(0);
};

/*
 * Turns the text of a menu reply into a MainMenuData, or into false with a reason, and empties the
 * menu data that World keeps between visits. Reading runs in three stages: the text must parse to
 * an object, the required members must be there, and then the optional ones are filled in with
 * fallbacks. The small helpers above the reader decide what a missing or mistyped member becomes.
 * Everything is collected in a local struct first, so a caller's own data survives a failed read.
 */
#include "screens/MainMenuData.h"

#include "core/Tools.h"
#include "core/World.h"
#include "engine/base/JsonRead.h"

#include <rapidjson/document.h>

namespace {

// A missing member and one of another type both come back as null, so callers need a single test.
// The pointer leads into the parsed document and is valid only while that document lives.
const rapidjson::Value* arrayAt(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* value = engine::json::member(object, key);
    return value && value->IsArray() ? value : nullptr;
}

// Invitations, player ids and topic names are matched by index, so a bad entry is replaced, not
// skipped: ["a", 5, "c"] gives "a", "", "c". Skipping it would pair "c" with the wrong player.
std::vector<std::string> strings(const rapidjson::Value& object, const char* key) {
    std::vector<std::string> out;
    if (const rapidjson::Value* array = arrayAt(object, key)) {
        for (const auto& entry : array->GetArray()) {
            out.push_back(entry.IsString() ? std::string(entry.GetString(), entry.GetStringLength())
                                           : std::string());
        }
    }
    return out;
}

// Null gives an empty list, which lets the optional "fav_topics" be passed straight from arrayAt.
// Since nameless entries are dropped, an index here can differ from the one in the reply.
std::vector<MainMenuData::Topic> topics(const rapidjson::Value* array) {
    std::vector<MainMenuData::Topic> out;
    if (!array) {
        return out;
    }
    for (const auto& entry : array->GetArray()) {
        if (engine::json::stringAt(entry, {"name"})) {
            out.push_back(
                {engine::json::text(entry, {"name"}), engine::json::text(entry, {"icon"})});
        }
    }
    return out;
}

engine::Color3B colour(const rapidjson::Value& colours, const char* key) {
    const rapidjson::Value* text = engine::json::stringAt(colours, {key});
    return text ? Tools::getInstance()->stringToRGB(text->GetString()) : engine::Color3B{0, 0, 0};
}

} // namespace

bool readMainMenuData(const std::string& text, MainMenuData& out, std::string& error) {
    rapidjson::Document doc;
    if (!engine::json::parseQuietly(doc, text, &error)) {
        return false;
    }
    if (!doc.IsObject()) {
        error = "the reply is not a JSON object";
        return false;
    }
    // Tested before the required members, so a refusal is reported in the server's own words and
    // not as a missing "promo_topic".
    if (engine::json::member(doc, "error")) {
        error = "the server refused: " + engine::json::text(doc, {"error"});
        return false;
    }
    const rapidjson::Value* promo = engine::json::member(doc, "promo_topic");
    const rapidjson::Value* subtopics = promo ? arrayAt(*promo, "subtopics") : nullptr;
    if (!promo || !engine::json::stringAt(*promo, {"judul"}) || !subtopics) {
        error = "no \"promo_topic\" with \"judul\" and \"subtopics\"";
        return false;
    }
    const rapidjson::Value* all = arrayAt(doc, "all_topics");
    if (!all) {
        error = "no \"all_topics\" array";
        return false;
    }

    MainMenuData data;
    data.promoTitle = engine::json::text(*promo, {"judul"});
    data.promoSubtopics = topics(subtopics);
    data.allTopics = topics(all);
    data.favTopics = topics(arrayAt(doc, "fav_topics"));
    if (const rapidjson::Value* banner = engine::json::member(doc, "promo_banner")) {
        data.bannerImage = engine::json::text(*banner, {"img"});
        data.bannerLink = engine::json::text(*banner, {"link"});
    }
    data.invitations = strings(doc, "invitations");
    data.invitationPlayerIds = strings(doc, "invitationPlayerIds");
    data.invitationTopicNames = strings(doc, "invitationTopicNames");
    data.reports = strings(doc, "reports");
    data.reportPlayerIds = strings(doc, "reportsPlayerIds");
    data.reportTopicNames = strings(doc, "reportTopicNames");

    if (const rapidjson::Value* xp = engine::json::member(doc, "xpData"); xp && xp->IsObject()) {
        for (const auto& entry : xp->GetObject()) {
            int value = 0;
            // XP counts only when sent as a string: "120" is kept, the bare number 120 is skipped.
            // The sign is checked before the cast, because -5 as a 32-bit unsigned would become
            // 4294967291.
            if (entry.value.IsString() &&
                Tools::getInstance()->String2Int(entry.value.GetString(), value) && value >= 0) {
                data.topicXp.emplace_back(entry.name.GetString(), static_cast<unsigned>(value));
            }
        }
    }
    if (const rapidjson::Value* info = arrayAt(doc, "sub_topic_info")) {
        for (const auto& entry : info->GetArray()) {
            if (engine::json::stringAt(entry, {"name"})) {
                data.subTopicInfo.emplace_back(engine::json::text(entry, {"name"}),
                                               engine::json::text(entry, {"info"}));
            }
        }
    }
    if (const rapidjson::Value* colours = engine::json::member(doc, "mainMenuColor")) {
        data.bgScreen = colour(*colours, "bgScreen");
        data.bgPromoTopic = colour(*colours, "bgPromoTopic");
        data.bgInvitation = colour(*colours, "bgInvitation");
        data.bgReport = colour(*colours, "bgReport");
        data.bgAllTopic = colour(*colours, "bgAllTopic");
        data.bgFavoritTopic = colour(*colours, "bgFavoritTopic");
    }
    // The only write to `out`. MainMenuState reads straight into its live _menu and relies on a
    // failure leaving it as it was.
    out = std::move(data);
    return true;
}

// The empty _mainMenuData is what makes MainMenuState::loadData ask the server again, whatever the
// stored time says.
void clearMainMenuCache() {
    World* world = World::getInstance();
    world->_mainMenuData.clear();
    world->_topicXp.clear();
    world->_subInfo.clear();
    for (auto& list : world->_invitationLists) {
        list.clear();
    }
    for (auto& list : world->_reportLists) {
        list.clear();
    }
}

/*
 * Checks the game's Facebook layer against the Graph routes of the development server, over the
 * real HTTP client. useBridgeFor signs a test user in through a bridge of this fixture;
 * FacebookHelper then answers each call through a callback that pumpUntil waits for.
 * useGameClients is not called, so there is no view, no registered screen and no settings pointing
 * at the server: the bridge gets the Graph address directly.
 */
#include "DevServerFixture.h"
#include "core/LUrlParser.h"
#include "core/Tools.h"
#include "engine/base/Director.h"
#include "interop/support/DevPasswords.h"
#include "platform/Services.h"
#include "platform/facebook/DesktopFacebookBridge.h"
#include "services/FacebookHelper.h"

#include <rapidjson/document.h>

#include <optional>
#include <set>

namespace {

class FacebookInteropTest : public DevServerFixture {
protected:
    // Must be called before a test uses FacebookHelper. The bridge is installed in the platform
    // services before the login, because the helper is given no other way to reach it.
    void useBridgeFor(const std::string& user) {
        bridge = std::make_unique<platform::DesktopFacebookBridge>(
            *http,
            [](std::function<void()> f) {
                engine::Director::getInstance()->performInMainThread(std::move(f));
            },
            mainBase() + "/graph", user);
        bridge->setPassword(interop::devPassword(user));
        platform::services().facebook = bridge.get();
        std::optional<int> code;
        FacebookHelper::getInstance()->login("user_friends,user_location",
                                             [&](int c, const std::string&) { code = c; });
        ASSERT_TRUE(pumpUntil([&] { return code.has_value(); }));
        ASSERT_EQ(*code, 0);
    }
    void TearDown() override {
        // The pointer is cleared before its bridge is destroyed, and the bridge goes before the
        // base TearDown destroys the HTTP client it refers to.
        platform::services().facebook = nullptr;
        bridge.reset();
        DevServerFixture::TearDown();
    }

    std::unique_ptr<platform::DesktopFacebookBridge> bridge;
};

TEST_F(FacebookInteropTest, ProfileOfATestUser) {
    // The player whose profile is read has let the game show his city.
    ASSERT_FALSE(devLogin("100001", "user_location").empty());
    // The signed-in player is not the one whose profile is read, so the city below is seen by
    // somebody else.
    useBridgeFor("a");
    FacebookHelper* fb = FacebookHelper::getInstance();
    EXPECT_TRUE(fb->isLoggedIn());
    EXPECT_EQ(fb->getUserID(), "a");
    EXPECT_NE(fb->getPermissionList().find("user_friends"), std::string::npos);

    std::optional<std::map<std::string, std::string>> data;
    fb->getFBData("100001", 86, 86, [&](const std::map<std::string, std::string>& m) { data = m; });
    ASSERT_TRUE(pumpUntil([&] { return data.has_value(); }));
    EXPECT_EQ(data->at("name"), "Budi S.");
    EXPECT_EQ(data->at("location"), "Bandung");
    // Only the path is compared, as the server's port is picked anew for each test.
    EXPECT_NE(data->at("cover").find("/brenvia/fb/"), std::string::npos);
    EXPECT_NE(data->at("picture").find("/brenvia/fb/"), std::string::npos);

    std::optional<std::map<std::string, std::string>> missing;
    fb->getFBData("b", 50, 50, [&](const std::map<std::string, std::string>& m) { missing = m; });
    ASSERT_TRUE(pumpUntil([&] { return missing.has_value(); }));
    // A missing profile still brings the callback; it is told by an "error" entry in the map.
    EXPECT_EQ(missing->count("error"), 1u) << "another fixed player has no profile";

    // An id holding "/" names one object, never the friend list of another.
    std::optional<std::map<std::string, std::string>> split;
    fb->getFBData("100001/friends", 50, 50,
                  [&](const std::map<std::string, std::string>& m) { split = m; });
    ASSERT_TRUE(pumpUntil([&] { return split.has_value(); }));
    EXPECT_EQ(split->count("error"), 1u);
}

// Follows the list from page to page until a reply has no "next" link, then compares the number of
// different ids with the total the server states.
TEST_F(FacebookInteropTest, FriendsPageThroughTheNextLink) {
    useBridgeFor("100001");
    FacebookHelper* fb = FacebookHelper::getInstance();
    std::set<std::string> ids;
    int pages = 0;
    // No set can have this size, so the last check cannot pass on a total that was never read.
    long total = -1;
    std::map<std::string, std::string> params = {
        {"fields", "name,id,picture"}, {"limit", "5000"}, {"offset", "0"}};
    bool more = true;
    while (more) {
        std::optional<std::string> reply;
        fb->apiGet("/me/friends", params, [&](int code, const std::string& text) {
            EXPECT_EQ(code, 0) << text;
            reply = text;
        });
        ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
        ++pages;
        rapidjson::Document doc;
        doc.Parse(reply->c_str());
        ASSERT_TRUE(doc.IsObject() && doc["data"].IsArray());
        for (const auto& friendJson : doc["data"].GetArray()) {
            // insert reports false for an id already in the set, so pages that overlap are noticed
            // here.
            EXPECT_TRUE(ids.insert(friendJson["id"].GetString()).second) << "no friend twice";
        }
        total = doc["summary"]["total_count"].GetInt();
        more = doc.HasMember("paging") && doc["paging"].HasMember("next");
        if (more) {
            // Only the query of the link is used: the next request goes to "/me/friends" through
            // the helper again. The parser gives the path without its leading slash.
            const auto url = LUrlParser::clParseURL::ParseURL(doc["paging"]["next"].GetString());
            ASSERT_EQ(url.errorCode, LUrlParser::URL_OK);
            EXPECT_EQ(url.path, "graph/me/friends");
            // As the friend list does: the page position from the link, the fields kept.
            auto query = Tools::getInstance()->queryToMap(url.query);
            params = {{"fields", "name,id,picture"},
                      {"limit", query["limit"]},
                      {"offset", query["offset"]},
                      {"__after_id", query["__after_id"]}};
        }
        // Ends the loop when the links never stop.
        ASSERT_LT(pages, 10);
    }
    EXPECT_GT(pages, 1) << "the list is longer than one page";
    EXPECT_EQ(static_cast<long>(ids.size()), total);
}

} // namespace

/*
 * Checks that the friend list screen shows the same friends in the same order as the server's
 * Graph lists. The test first reads both lists over HTTP, page by page, then opens the screen
 * through navigation and pumps until it reports everything loaded. Friends who play must fill the
 * first rows and the invitable ones the rows after them. At the end it waits for the photos of two
 * top rows.
 */
#include "DevServerFixture.h"
#include "engine/2d/Label.h"
#include "engine/base/JsonRead.h"
#include "flow/Navigation.h"
#include "screens/FriendListState.h"
#include "support/ScreenDriver.h"
#include "ui/FriendItemContainer.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

class FriendListInteropTest : public DevServerFixture {
protected:
    void TearDown() override {
        // The pools are static and so outlive a single test; they are emptied while the base
        // fixture is still up.
        FriendItemContainer::purgePools();
        DevServerFixture::TearDown();
    }

    // The ids of a Graph list of the user as the server pages it, read straight over HTTP.
    std::vector<std::string> graphList(const std::string& path, const std::string& token) {
        std::vector<std::string> ids;
        std::string url = mainBase() + "/graph" + path + "?limit=5000";
        // Follows the next link of each page until there is none. The cap of 20 pages ends the
        // loop even if the server kept handing out links.
        for (int pages = 0; !url.empty() && pages < 20; ++pages) {
            // The token is joined with an ampersand, which needs a url that already has a query;
            // the first one has its limit.
            const platform::HttpResponse response = request(url + "&access_token=" + token, "GET");
            rapidjson::Document doc;
            EXPECT_TRUE(engine::json::parse(doc, response.body, "Graph list")) << path;
            if (const rapidjson::Value* data = engine::json::member(doc, "data");
                data && data->IsArray()) {
                for (const rapidjson::Value& item : data->GetArray()) {
                    ids.push_back(engine::json::text(item, {"id"}));
                }
            }
            url = engine::json::text(doc, {"paging", "next"});
        }
        return ids;
    }
};

TEST_F(FriendListInteropTest, ATestUsersFriendsWhoPlayThenTheInvitableOnes) {
    useGameClients("100001");
    const std::string token = devLogin("100001", "user_friends");
    const std::vector<std::string> playing = graphList("/me/friends", token);
    const std::vector<std::string> invitable = graphList("/me/invitable_friends", token);
    ASSERT_GT(playing.size(), 25u) << "more than one page of friends who play";
    ASSERT_GT(invitable.size(), 25u) << "more than one page of invitable friends";

    ASSERT_TRUE(navigation::replace(navigation::Route::FriendList));
    FriendListState* screen = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            // The screen is looked up again on each pass, so isAllLoaded is not asked of a pointer
            // kept from an earlier frame.
            screen = support::findNode<FriendListState>();
            return screen && screen->isAllLoaded();
        },
        30.0));
    const auto& containers = screen->getContainers();
    ASSERT_EQ(containers.size(), playing.size() + invitable.size());
    EXPECT_EQ(screen->getFriendCount(), playing.size());
    for (std::size_t row = 0; row < containers.size(); ++row) {
        // With 30 friends who play, row 29 is the last of them and row 30 is compared with
        // invitable[0].
        const bool invites = row >= playing.size();
        EXPECT_EQ(containers[row]->isInvitable(), invites) << row;
        EXPECT_EQ(containers[row]->getFriendId(),
                  invites ? invitable[row - playing.size()] : playing[row])
            << row;
    }

    // The top rows show with their photos from the content server, one download at a time.
    ASSERT_TRUE(pumpUntil([&] { return containers[0]->isPhotoLoaded(); }));
    ASSERT_NE(containers[0]->getContent(), nullptr);
    EXPECT_TRUE(containers[0]->getPhoto()->isDownloaded());
    auto* label =
        dynamic_cast<engine::Label*>(containers[0]->getContent()->getChildByName("label_button"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "Tantang");
    ASSERT_TRUE(pumpUntil([&] { return containers[2]->isPhotoLoaded(); }));
    EXPECT_TRUE(containers[2]->getPhoto()->isDownloaded());
}

} // namespace

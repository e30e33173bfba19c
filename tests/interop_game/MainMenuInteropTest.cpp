/*
 * Checks that the main menu shows what the server holds for a player. Another player first plays
 * an asynchronous game over plain REST calls, which leaves an invitation. The player then logs in
 * without the login screen, and the test opens the menu through navigation and waits until it is
 * built and uncovered. The menu data kept in World is parsed a second time, and the panels, rows,
 * ad pages and background colour are compared with it.
 */
#include "DevServerFixture.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/ui/PageView.h"
#include "flow/Navigation.h"
#include "platform/Settings.h"
#include "screens/LoadingLayer.h"
#include "screens/MainMenuData.h"
#include "screens/MainMenuState.h"
#include "services/AdHelper.h"
#include "services/HttpHelper.h"
#include "support/ScreenDriver.h"
#include "ui/GameRowItem.h"
#include "ui/InvitationPanel.h"
#include "ui/ReportPanel.h"
#include "ui/TopicPanel.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

using navigation::Route;

// Launch to the main menu over the real clients: the menu shows what the development server
// holds for the player, here an invitation another player left.
class MainMenuInteropTest : public DevServerFixture {
protected:
    static constexpr const char* PLAYER = "100001";
    static constexpr const char* HOST = "100003";

    // A REST call of another player, with that player's own nonce chain.
    rapidjson::Document post(const std::string& path, std::string& nonceSource, bool nonce = true) {
        // Each hash is made from the nonce of the answer before, and the answer to this call
        // replaces that nonce. A chain therefore has to be used strictly in order, one call after
        // another. The body is empty for a call without a nonce, such as the login that starts the
        // chain.
        const std::string body =
            nonce ? R"({"nonce":")" +
                        std::to_string(HttpHelper::generateNonce(
                            nonceSource, platform::Settings::current().nonceSeed)) +
                        "\"}"
                  : "";
        const platform::HttpResponse response = request(mainBase() + path, "POST", body);
        rapidjson::Document doc;
        EXPECT_EQ(response.statusCode, 200) << path << ": " << response.body;
        // A reply that is not a JSON object leaves the nonce source as it was.
        if (engine::json::parseQuietly(doc, response.body) && doc.IsObject()) {
            nonceSource = engine::json::text(doc, {"nonce"});
        }
        return doc;
    }
    // The host starts an asynchronous game against the player and plays its six rounds, so the
    // game waits among the player's invitations.
    std::string leaveInvitation(const std::string& topic) {
        // One nonce runs through all the host's calls below, separate from the chain that
        // HttpHelper keeps for the player.
        std::string nonce;
        const std::string token = devLogin(HOST, "user_friends");
        post("/api/login/user/" + std::string(HOST) + "/token/" + token + "/regid/null", nonce,
             false);
        const rapidjson::Document challenge =
            post("/api/game/topic/" + topic + "/player/" + HOST + "/name/Agus_S./opponent/" +
                     PLAYER + "/challenge",
                 nonce);
        const std::string id = engine::json::text(challenge, {"gameId"});
        post("/api/nonrealtime/game/" + id + "/topic/" + topic + "/host_id/" + HOST + "/opponent/" +
                 PLAYER + "/start",
             nonce);
        // Every round is opened by its time call and then answered with "-" in the place of an
        // answer. Round 0 posts to a path ending in side/a/indexsoal/0/jawaban/-, round 5 to the
        // same with 5. The save comes after the loop, when all six rounds have been sent.
        for (int round = 0; round < 6; ++round) {
            const std::string side = "/game/" + id + "/player/" + HOST + "/side/a";
            post("/api" + side + "/start_sync_time", nonce);
            post("/api/realtime/false" + side + "/indexsoal/" + std::to_string(round) +
                     "/jawaban/-",
                 nonce);
        }
        post("/api/nonrt/game/" + id + "/player/" + HOST + "/side/a/save", nonce);
        return id;
    }
    static bool loading() { return support::findNode<LoadingLayer>() != nullptr; }
    // Looks only at the direct children of the scroll list and keeps their order, so topics[0] is
    // the uppermost topic panel in that list. If the list is not on screen the result is empty,
    // just as when it has no such panel.
    template <class Panel> static std::vector<Panel*> panels() {
        std::vector<Panel*> out;
        if (auto* list = support::findWidget("root_panel/scroll_view/isi_scrollview")) {
            for (engine::Node* child : list->getChildren()) {
                if (auto* panel = dynamic_cast<Panel*>(child)) {
                    out.push_back(panel);
                }
            }
        }
        return out;
    }
};

TEST_F(MainMenuInteropTest, TheMenuShowsWhatTheServerHoldsForThePlayer) {
    // The invitation is left before the menu is opened, so that it is part of the data the menu
    // loads.
    const std::string gameId = leaveInvitation("Geometri");
    useGameClients(PLAYER);
    std::string login;
    ASSERT_TRUE(loginGamePlayer(PLAYER, &login));
    rapidjson::Document loginDoc;
    ASSERT_TRUE(engine::json::parseQuietly(loginDoc, login));
    // AdHelper is a singleton, so ads from an earlier test are removed; the four counted below
    // then come from this login alone.
    AdHelper::getInstance()->_internalAds.clear();
    if (const rapidjson::Value* ads = engine::json::member(loginDoc, "internalAds")) {
        // No login screen runs here to pass the ads on, so the test takes them from the login
        // answer itself.
        AdHelper::getInstance()->parseInternalAds(*ads);
    }
    ASSERT_EQ(AdHelper::getInstance()->_internalAds.size(), 4u);

    ASSERT_TRUE(navigation::replace(Route::MainMenu));
    MainMenuState* menu = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            menu = support::findNode<MainMenuState>();
            return menu && menu->isGuiReady() && !loading();
        },
        30.0));

    // What the server holds, read on its own.
    MainMenuData held;
    std::string error;
    // The panels are measured against this separate reading of the raw data, not against values
    // taken from the menu.
    ASSERT_TRUE(readMainMenuData(World::getInstance()->_mainMenuData, held, error)) << error;
    // An entry is the game's id behind the prefix "game:". Comparing the whole vector also proves
    // that there is no second invitation.
    ASSERT_EQ(held.invitations, std::vector<std::string>{"game:" + gameId});
    EXPECT_EQ(held.invitationPlayerIds, std::vector<std::string>{HOST});

    const std::vector<TopicPanel*> topics = panels<TopicPanel>();
    ASSERT_EQ(topics.size(), 2u) << "promoted topic and all categories; no favourites yet";
    EXPECT_EQ(topics[0]->getTitleString(), held.promoTitle);
    EXPECT_EQ(topics[0]->getItems().size(), held.promoSubtopics.size());
    EXPECT_EQ(topics[1]->getTitleString(), "Semua Kategori");
    // The sizes must match before the loop, which uses the same index for both lists and so checks
    // the order of the topics too.
    ASSERT_EQ(topics[1]->getItems().size(), held.allTopics.size());
    for (std::size_t i = 0; i < held.allTopics.size(); ++i) {
        EXPECT_EQ(topics[1]->getItems()[i]->getName(), held.allTopics[i].name);
    }
    ASSERT_EQ(panels<InvitationPanel>().size(), 1u);
    const auto& rows = panels<InvitationPanel>()[0]->getItems();
    ASSERT_EQ(rows.size(), 1u);
    auto* row = dynamic_cast<GameRowItem*>(rows[0]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->getGameId(), gameId);
    EXPECT_EQ(row->getPlayerId(), HOST);
    EXPECT_EQ(row->getName(), "Geometri");
    // The empty result means something only because the same lookup has just found the topic and
    // invitation panels.
    EXPECT_TRUE(panels<ReportPanel>().empty()) << "no finished games";
    EXPECT_EQ(menu->getIklanView()->getPageCount(), 4u) << "every ad image arrived";
    EXPECT_EQ(support::findWidget("root_panel/Panel_1")->getColor(), held.bgScreen);
}

} // namespace

/*
 * Runs the friend list screen against a fake Facebook bridge that keeps each request pending until
 * the test answers it, so the tests decide when and how every read ends. The screen logs in, pages
 * through the playing friends, then through the invitable ones, and uncovers its rows once both
 * lists are complete; answers must therefore be given in that order. Rows lead on to the match
 * set-up or the player info, with the chosen friend passed through the shared World. Other tests
 * leave the screen while a login, read, invite or photo download is still open and check that
 * nothing of it remains.
 */
#include "screens/FriendListState.h"
#include "engine/2d/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "platform/Services.h"
#include "screens/LoadingLayer.h"
#include "services/FacebookHelper.h"
#include "services/GcmHelper.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RouteProbes.h"
#include "support/ScreenTest.h"
#include "ui/FacebookFriendItem.h"
#include "ui/FriendItemContainer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using navigation::Route;

// A login that answers only when the test says so.
class DeferredLoginBridge : public FakeFacebookBridge {
public:
    // Keeps the callback instead of calling it, so a test can answer after the screen has gone.
    // The tests pass 0 for a granted login and 1 for a refused one.
    void login(const std::string&, Callback callback) override { loginCallback = callback; }
    Callback loginCallback;
};

struct Friend {
    std::string id;
    std::string name;
};

// A Graph page of friends, with a "next" link when one is given.
std::string page(const std::vector<Friend>& friends, const std::string& next = "") {
    // The comma goes in front of each entry but the first, so no friends give a valid empty list.
    // Without a next link the whole paging object is left out, which is how a last page looks.
    std::string data;
    for (const Friend& f : friends) {
        data += (data.empty() ? "" : ",") + std::string(R"({"id":")") + f.id + R"(","name":")" +
                f.name + R"(","picture":{"data":{"url":"http://127.0.0.1/fb/)" + f.id +
                R"(.png"}}})";
    }
    return R"({"data":[)" + data + "]" +
           (next.empty() ? "" : R"(,"paging":{"next":")" + next + R"("})") + "}";
}

// Numbering starts at 1 while rows start at 0, so with prefix "f" row 1 holds id "f2" and name
// "Teman f2 Baik". The three-word names let the tests check the short form "Teman B.". A count of
// 0 gives an empty list.
std::vector<Friend> friendsNamed(const std::string& prefix, int count) {
    std::vector<Friend> out;
    for (int i = 1; i <= count; ++i) {
        out.push_back(
            {prefix + std::to_string(i), "Teman " + prefix + std::to_string(i) + " Baik"});
    }
    return out;
}

class FriendListTest : public ScreenTest {
protected:
    void SetUp() override {
        // The pools belong to the class and not to a screen, so they are emptied on both sides of
        // a test to keep pooled items from passing into the next one.
        FriendItemContainer::purgePools();
        ScreenTest::SetUp();
        platform::services().facebook = bridge;
        platform::services().http = &http;
        probes.install({Route::MainMenu, Route::Matchup, Route::Options, Route::UserInfo});
        World* world = World::getInstance();
        // The list is opened as for a mode 3 match on this topic; the challenge test checks that
        // both values arrive unchanged at the match set-up.
        world->_gameMode = 3;
        world->_topicName = "Sejarah Indonesia";
    }
    void TearDown() override {
        FriendItemContainer::purgePools();
        // The base tear-down comes before the pointers are cleared, because a screen that leaves
        // drops its pending requests and still needs the bridge for that.
        ScreenTest::TearDown();
        platform::services().facebook = nullptr;
        platform::services().http = nullptr;
    }

    // Replaces the running scene and lets up to one second pass for the switch. Callers check for
    // null before they use the screen.
    FriendListState* open() {
        navigation::replace(Route::FriendList);
        return support::advanceUntilRunning<FriendListState>(1.0);
    }
    // The newest pending request to the path, or -1.
    int pending(const std::string& path) const {
        // Later matches overwrite earlier ones, so when a path was asked for twice the last entry
        // counts. The -1 doubles as proof that nothing is being asked.
        int found = -1;
        for (const auto& [id, request] : bridge->pending) {
            if (request.path == path) {
                found = id;
            }
        }
        return found;
    }
    // The reference points into the pending entry, which goes away when the request is answered,
    // so read it before calling answer(). An unknown id makes at() throw.
    const FakeFacebookBridge::Params& params(int id) { return bridge->pending.at(id).params; }
    // False when no such request is waiting, so asserting on the result also proves that the
    // screen had asked. A code other than 0 stands for a failed call.
    bool answer(const std::string& path, const std::string& reply, int code = 0) {
        const int id = pending(path);
        return id >= 0 && bridge->answer(id, code, reply);
    }
    // Reads the friends who play, then the invitable ones, each as one page.
    FriendListState* openWith(int playing, int invitable) {
        // The invitable friends are asked for after the friends have been answered, so the two
        // answers cannot be swapped. The wait ends when row 0 has its content; with no friends at
        // all there is no row to wait for, and the second condition ends it at once.
        FriendListState* screen = open();
        EXPECT_TRUE(answer("/me/friends", page(friendsNamed("f", playing))));
        EXPECT_TRUE(answer("/me/invitable_friends", page(friendsNamed("i", invitable))));
        support::advanceUntil([&] { return rowShown(screen, 0) || playing + invitable == 0; }, 1.0);
        return screen;
    }
    // Needs both the black cover and the loading layer, so it turns false as soon as one of them
    // is gone.
    static bool covered(FriendListState* screen) {
        return screen->getChildByName(FriendListState::BLACK_COVER) &&
               support::findNode<LoadingLayer>(screen);
    }
    // Each friend has a container, but the content inside exists just for rows near the visible
    // part, so a row can be in the list and still not be shown. The index is tested first, which
    // makes rows past the end simply not shown.
    static bool rowShown(FriendListState* screen, std::size_t row) {
        return row < screen->getContainers().size() && screen->getContainers()[row]->getContent();
    }
    // The row must be shown already, as its content is used without a check; rowShown() is the
    // test for that. A row without the label gives an empty text.
    static std::string buttonText(FriendListState* screen, std::size_t row) {
        auto* label = dynamic_cast<engine::Label*>(
            screen->getContainers()[row]->getContent()->getChildByName("label_button"));
        return label ? label->getString() : "";
    }
    // Taps the button of a shown row, placed as it is drawn.
    static void tapButton(FriendListState* screen, std::size_t row) {
        // A failed assertion leaves this helper alone and the calling test goes on, so callers
        // make sure that the row is shown first.
        auto* button = support::findNode<engine::ui::Button>(screen->getContainers()[row]);
        ASSERT_NE(button, nullptr);
        engine::ui::Layout::layoutAncestors(button);
        support::tapAt(support::centreOf(button));
    }

    FakeFacebookBridge facebook;
    // The helpers above go through this pointer. A test that brings its own bridge must redirect
    // both this and the platform service, or it would look for requests in the wrong place.
    FakeFacebookBridge* bridge = &facebook;
    FakeHttpClient http;
    RouteProbes probes;
};

// Four answers make up the list: 3 and 2 playing friends, then 2 and 1 invitable ones, so 8 rows
// of which the first 5 are friends. The order of arrival is the order of the rows.
TEST_F(FriendListTest, PagesThroughBothGraphListsIntoOneScrollList) {
    FriendListState* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(covered(screen));
    EXPECT_TRUE(facebook.loggedIn) << "the friends permissions were missing";

    const int first = pending("/me/friends");
    ASSERT_GE(first, 0);
    EXPECT_EQ(params(first),
              (FakeFacebookBridge::Params{
                  {"fields", "name,id,picture"}, {"limit", "5000"}, {"offset", "0"}}));
    // The next request takes over the query of the link with its escapes decoded:
    // "name%2Cid%2Cpicture" has to come back as "name,id,picture", and the cursor is passed along
    // beside limit and offset.
    ASSERT_TRUE(facebook.answer(
        first, 0,
        page(friendsNamed("f", 3),
             "http://127.0.0.1/graph/me/friends?fields=name%2Cid%2Cpicture&limit=3&offset=3"
             "&__after_id=f3")));
    const int second = pending("/me/friends");
    ASSERT_GE(second, 0);
    EXPECT_EQ(
        params(second),
        (FakeFacebookBridge::Params{
            {"fields", "name,id,picture"}, {"limit", "3"}, {"offset", "3"}, {"__after_id", "f3"}}));
    // This page has no link, which ends the friends and starts the invitable ones.
    ASSERT_TRUE(facebook.answer(second, 0, page({{"f4", "Sari Wulandari"}, {"f5", "Rudi"}})));
    EXPECT_EQ(pending("/me/friends"), -1);

    const int invitables = pending("/me/invitable_friends");
    ASSERT_GE(invitables, 0);
    EXPECT_EQ(params(invitables), (FakeFacebookBridge::Params{{"limit", "300"}, {"offset", "0"}}));
    ASSERT_TRUE(facebook.answer(
        invitables, 0,
        page(friendsNamed("i", 2),
             "http://127.0.0.1/graph/me/invitable_friends?limit=2&offset=2&after=AVi2")));
    const int more = pending("/me/invitable_friends");
    EXPECT_EQ(params(more),
              (FakeFacebookBridge::Params{{"limit", "2"}, {"offset", "2"}, {"after", "AVi2"}}));
    EXPECT_TRUE(covered(screen)) << "covered until every friend has a placeholder";
    ASSERT_TRUE(facebook.answer(more, 0, page({{"i3", "Dewi Lestari"}})));

    EXPECT_TRUE(screen->isAllLoaded());
    EXPECT_FALSE(covered(screen));
    ASSERT_EQ(screen->getContainers().size(), 8u);
    EXPECT_EQ(screen->getFriendCount(), 5u);
    EXPECT_EQ(screen->getScrollView()->getChildrenCount(), 8u) << "one scroll list";
    // The containers are there as soon as the list is complete, but their content follows over the
    // next frames, so the test waits for the last row before it looks inside.
    ASSERT_TRUE(support::advanceUntil([&] { return rowShown(screen, 7); }, 1.0))
        << "eight 96-point rows fit the window";
    for (std::size_t row = 0; row < 8; ++row) {
        EXPECT_EQ(screen->getContainers()[row]->isInvitable(), row >= 5) << row;
        EXPECT_EQ(buttonText(screen, row), row < 5 ? "Tantang" : "Ajak Main") << row;
        EXPECT_EQ(support::findNode<engine::ui::Button>(screen->getContainers()[row])->getColor(),
                  row < 5 ? FacebookFriendItem::CHALLENGE_COLOR : FacebookFriendItem::INVITE_COLOR)
            << "a challenge is green as every button that starts a match";
    }
    // Row 3 is f4, the first friend of the second page: "Sari Wulandari" is shortened to the first
    // word and the initial of the last. Row 7 is i3, from the last page of all.
    EXPECT_EQ(screen->getContainers()[3]->getContent()->getFriendName(), "Sari W.");
    EXPECT_EQ(screen->getContainers()[7]->getContent()->getInviteId(), "i3");
}

TEST_F(FriendListTest, PagingStopsWhereTheLinkDoesNotMoveOn) {
    const std::string base = "http://127.0.0.1/graph/me/friends?";
    struct Case {
        const char* what;
        std::string reply;
        // The next friends page asked for, or "" when the invitable friends come next.
        std::string nextLimit;
    };
    // The first request has offset 0, so a link with offset 0 or -4 makes no progress and ends the
    // paging. Missing, malformed or empty data does not end it as long as the link moves on. A
    // link may also move on by cursor alone, but not by an empty one. The limits differ between
    // most cases, so the limit of the next request shows that this link was followed.
    const Case cases[] = {
        {"an offset that stays", page(friendsNamed("f", 2), base + "limit=2&offset=0"), ""},
        {"an offset that goes back", page(friendsNamed("f", 2), base + "limit=2&offset=-4"), ""},
        {"a link that is no URL", page(friendsNamed("f", 2), "::not a link"), ""},
        {"no paging at all", page(friendsNamed("f", 2)), ""},
        {"a link without limit", page(friendsNamed("f", 2), base + "offset=2"), "5"},
        {"an empty page that links on", page({}, base + "limit=2&offset=2"), "2"},
        {"no data, a link that moves on",
         R"({"paging":{"next":")" + base + R"(limit=3&offset=2"}})", "3"},
        {"data that is no list",
         R"({"data":{"id":"f1"},"paging":{"next":")" + base + R"(limit=4&offset=2"}})", "4"},
        {"a cursor and no offset", page(friendsNamed("f", 2), base + "limit=6&__after_id=f2"), "6"},
        {"an empty cursor and no offset", page(friendsNamed("f", 2), base + "__after_id="), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what the previous case left unanswered; otherwise pending() could find an old
        // request and take it for the new screen's.
        facebook.pending.clear();
        ASSERT_NE(open(), nullptr);
        ASSERT_TRUE(answer("/me/friends", c.reply));
        if (c.nextLimit.empty()) {
            EXPECT_EQ(pending("/me/friends"), -1);
            EXPECT_GE(pending("/me/invitable_friends"), 0);
        } else {
            ASSERT_GE(pending("/me/friends"), 0);
            EXPECT_EQ(params(pending("/me/friends")).at("limit"), c.nextLimit);
            EXPECT_EQ(pending("/me/invitable_friends"), -1);
        }
        support::pressBack();
        frame();
    }
}

// Without offsets there is no number that has to grow, so a chain of cursors could go round for
// ever. The screen must remember the cursors it has used: it asks for A, then B, and stops when
// the answer for B points to A again.
TEST_F(FriendListTest, CursorLinksPageOnUntilTheyComeRound) {
    ASSERT_NE(open(), nullptr);
    const std::string base = "http://127.0.0.1/graph/me/friends?limit=2&__after_id=";
    // Each answer links to the next cursor; the third links back to the first one.
    const std::vector<std::string> links = {"A", "B", "A"};
    ASSERT_TRUE(answer("/me/friends", page(friendsNamed("f", 2), base + links[0])));
    // Runs for k = 0 and 1: the request for A is answered with a link to B, the one for B with a
    // link back to A. The pages are empty, which must not stop the paging by itself.
    for (std::size_t k = 0; k + 1 < links.size(); ++k) {
        SCOPED_TRACE(k);
        const int asked = pending("/me/friends");
        ASSERT_GE(asked, 0);
        EXPECT_EQ(params(asked).at("__after_id"), links[k]);
        EXPECT_EQ(params(asked).at("offset"), "0");
        ASSERT_TRUE(facebook.answer(asked, 0, page({}, base + links[k + 1])));
    }
    EXPECT_EQ(pending("/me/friends"), -1) << "a page asked for before is not asked again";
    EXPECT_GE(pending("/me/invitable_friends"), 0);
}

TEST_F(FriendListTest, AFailedReadLeavesItCoveredAndBackStillLeads) {
    for (const char* path : {"/me/friends", "/me/invitable_friends"}) {
        SCOPED_TRACE(path);
        probes.opened.clear();
        FriendListState* screen = open();
        if (std::string(path) == "/me/invitable_friends") {
            // The second read starts after the first has succeeded, so to fail the invitable
            // friends the test has to answer the friends properly.
            ASSERT_TRUE(answer("/me/friends", page(friendsNamed("f", 2))));
        }
        ASSERT_TRUE(answer(path, R"({"error":{"message":"boom"}})", 500));
        frame();
        EXPECT_TRUE(covered(screen));
        // Holds for the second path too, where two friends had been read: no rows are made until
        // both lists are in.
        EXPECT_TRUE(screen->getContainers().empty());
        support::pressBack();
        frame();
        EXPECT_TRUE(RouteProbes::isRunning(Route::MainMenu));
    }
}

TEST_F(FriendListTest, BackLeadsToTheMenuFromTheStart) {
    int menus = 0;
    for (const support::BackWay& back : support::BACK_WAYS) {
        SCOPED_TRACE(back.name);
        ASSERT_NE(open(), nullptr);
        ASSERT_TRUE(back.go());
        frame();
        // The count runs on over the loop, so each way back must open the menu exactly once; a
        // double navigation would show as one too many.
        EXPECT_EQ(probes.count(Route::MainMenu), ++menus);
        EXPECT_TRUE(RouteProbes::isRunning(Route::MainMenu));
    }
}

// With nothing to show there is no first row whose arrival could lift the cover, so completing
// both reads has to do it.
TEST_F(FriendListTest, AListWithoutFriendsUncovers) {
    FriendListState* screen = openWith(0, 0);
    EXPECT_TRUE(screen->isAllLoaded());
    EXPECT_FALSE(covered(screen));
    EXPECT_TRUE(screen->getContainers().empty());
}

TEST_F(FriendListTest, ItsFacebookCallbacksAreDroppedByTheirOwnIds) {
    ASSERT_NE(open(), nullptr);
    const int friends = pending("/me/friends");
    const int permissions = pending("/me/permissions");
    ASSERT_GE(friends, 0);
    // This read starts while the old list still exists. A list that cleared every pending callback
    // on leaving would take the menu's read with it, so it may drop just the ids it was given
    // itself.
    ASSERT_GE(permissions, 0);
    // The next screen asks Facebook while it is made, before this one goes.
    int menuRead = -1;
    probes.onMake = [&](Route route) {
        if (route == Route::MainMenu) {
            menuRead = FacebookHelper::getInstance()->apiGet("/me", {}, [](int, auto&) {});
        }
    };
    support::pressBack();
    frame();
    frame();
    ASSERT_TRUE(RouteProbes::isRunning(Route::MainMenu));
    EXPECT_EQ(facebook.pending.count(friends), 0u);
    EXPECT_EQ(facebook.pending.count(permissions), 0u);
    EXPECT_EQ(facebook.pending.count(menuRead), 1u) << "the next screen's read stays";
}

TEST_F(FriendListTest, ALateLoginAnswerNeverReachesAGoneList) {
    DeferredLoginBridge deferred;
    bridge = &deferred;
    platform::services().facebook = &deferred;
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(deferred.loginCallback);
    support::pressBack();
    frame();
    frame();
    ASSERT_EQ(support::findNode<FriendListState>(), nullptr);
    // A granted login would normally start the friends read. The callback outlives the list here,
    // so it has to notice that the list is gone.
    deferred.loginCallback(0, "");
    EXPECT_EQ(pending("/me/friends"), -1);
    // The deferred bridge is a local and ends with the test, while TearDown still runs with the
    // service in place, so the fixture's bridge goes back first.
    platform::services().facebook = &facebook;
}

TEST_F(FriendListTest, ARefusedLoginReadsNothing) {
    DeferredLoginBridge deferred;
    bridge = &deferred;
    platform::services().facebook = &deferred;
    FriendListState* screen = open();
    deferred.loginCallback(1, "");
    EXPECT_EQ(pending("/me/friends"), -1);
    EXPECT_TRUE(covered(screen));
    platform::services().facebook = &facebook;
}

TEST_F(FriendListTest, TheWindowOfRowsThatMayExist) {
    struct Case {
        const char* what;
        float rowHeight;
        bool scrolledToEnd;
        int first;
        int last;
    };
    // Ten rows of 80 points stand behind a view of 400, so five fit at a time. At the top that is
    // 0 to 4 and the window reaches on to 7; at the end it is 5 to 9 and the window starts back at
    // 3, clipped at the last row. Rows without height give 0 to -1, a range that contains no row.
    for (const Case& c :
         {Case{"at the top", 80.0f, false, 0, 7}, Case{"at the end", 80.0f, true, 3, 9},
          Case{"rows without height", 0.0f, false, 0, -1}}) {
        SCOPED_TRACE(c.what);
        FriendListState* screen = open();
        // The sizes are changed before the answers arrive, while there are no rows yet, so that
        // the rows are laid out with them.
        screen->getItemTemplate()->setContentSize({600.0f, c.rowHeight});
        screen->getScrollView()->setContentSize({600.0f, 400.0f});
        ASSERT_TRUE(answer("/me/friends", page(friendsNamed("f", 10))));
        ASSERT_TRUE(answer("/me/invitable_friends", page({})));
        // The list scrolls to its top within 0.1 s.
        support::advanceUntil([] { return false; }, 0.2);
        if (c.scrolledToEnd) {
            screen->getScrollView()->jumpToBottom();
            support::advanceUntil([] { return false; }, 0.1);
        }
        EXPECT_EQ(screen->getFirstVisible(), c.first);
        EXPECT_EQ(screen->getLastVisible(), c.last);
        EXPECT_EQ(World::getInstance()->_friendListFirstVisible, c.first);
        EXPECT_EQ(World::getInstance()->_friendListLastVisible, c.last);
        for (FriendItemContainer* container : screen->getContainers()) {
            const int row = container->getRowIndex();
            const bool inside = c.first <= row && row <= c.last;
            // A row whose photo is downloading stays until the download ends.
            EXPECT_EQ(container->getContent() != nullptr, inside || container->holdsDownload())
                << row;
        }
        support::pressBack();
        frame();
    }
}

TEST_F(FriendListTest, AChallengeFromARowReachesTheMatchSetUpInModeThree) {
    FriendListState* screen = openWith(3, 1);
    ASSERT_TRUE(rowShown(screen, 1));
    struct Seen {
        int gameMode;
        std::string topicName;
        std::string opponentId;
        std::string opponentNameShort;
    };
    // Taken at the moment the match set-up is made, not after the tap, because the values must be
    // in the World before the navigation starts. It stays empty if that route is never made.
    std::optional<Seen> seen;
    probes.onMake = [&](Route route) {
        const World* world = World::getInstance();
        if (route == Route::Matchup) {
            seen = Seen{world->_gameMode, world->_topicName, world->_opponentId,
                        world->_opponentNameShort};
        }
    };
    tapButton(screen, 1);
    frame();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->gameMode, 3);
    EXPECT_EQ(seen->topicName, "Sejarah Indonesia");
    EXPECT_EQ(seen->opponentId, "f2");
    EXPECT_EQ(seen->opponentNameShort, "Teman B.");
    EXPECT_TRUE(RouteProbes::isRunning(Route::Matchup));
}

TEST_F(FriendListTest, AnInviteLeadsToTheMatchSetUpOnlyWithTheInvitedFriend) {
    struct Case {
        const char* what;
        int code;
        std::string reply;
        std::string opponent;
    };
    // An invite goes out with the invite id, "i1", but the answer names the friend by another id,
    // "100002", and that one becomes the opponent. The id must be a text inside the list; the same
    // digits as a number count as nobody.
    const Case cases[] = {
        {"the dialog cancelled", 1, "", ""},
        {"an error answer", 0, R"({"error":{"message":"no"}})", ""},
        {"an answer that is no JSON", 0, "request=5", ""},
        {"nobody invited", 0, R"({"request":"5","to":[]})", ""},
        {"an id that is no text", 0, R"({"request":"5","to":[100002]})", ""},
        {"the friend invited", 0, R"({"request":"5","to":["100002"]})", "100002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probes.opened.clear();
        // Emptied for each case, so an empty id afterwards proves that a failed invite wrote
        // nothing.
        World::getInstance()->_opponentId = "";
        FriendListState* screen = openWith(1, 1);
        ASSERT_TRUE(rowShown(screen, 1));
        tapButton(screen, 1);
        const int request = pending("apprequests");
        ASSERT_GE(request, 0);
        EXPECT_EQ(params(request),
                  (FakeFacebookBridge::Params{
                      {"message", "Ayo Main brenvia juga!!"}, {"title", "Brenvia"}, {"to", "i1"}}));
        facebook.answer(request, c.code, c.reply);
        frame();
        EXPECT_EQ(World::getInstance()->_opponentId, c.opponent);
        EXPECT_EQ(probes.count(Route::Matchup), c.opponent.empty() ? 0 : 1);
        if (!c.opponent.empty()) {
            EXPECT_EQ(World::getInstance()->_opponentNameShort, "Teman B.");
            // The match set-up is already running after a successful invite, so there is no list
            // left to go back from.
            continue;
        }
        support::pressBack();
        frame();
    }
}

TEST_F(FriendListTest, ALateInviteAnswerNeverReachesAGoneList) {
    FriendListState* screen = openWith(0, 1);
    ASSERT_TRUE(rowShown(screen, 0));
    tapButton(screen, 0);
    const int request = pending("apprequests");
    ASSERT_GE(request, 0);
    support::pressBack();
    frame();
    frame();
    EXPECT_EQ(facebook.pending.count(request), 0u) << "dropped when its row went";
    EXPECT_EQ(probes.count(Route::Matchup), 0);
}

TEST_F(FriendListTest, ThePhotoOfAPlayingFriendOpensThePlayerInfo) {
    FriendListState* screen = openWith(1, 0);
    ASSERT_TRUE(support::advanceUntil(
        [&] { return screen->getContainers()[0]->getPhoto() != nullptr; }, 1.0));
    engine::Sprite* photo = screen->getContainers()[0]->getPhoto()->fotoSprite();
    // Places the photo's ancestors first, since the world point of the tap is worked out from
    // their positions.
    engine::ui::Layout::layoutAncestors(photo);
    // The photo's own tap test takes its lower left quarter.
    support::tapAt(photo->convertToWorldSpace({10.0f, 10.0f}));
    EXPECT_EQ(probes.count(Route::UserInfo), 1);
    EXPECT_EQ(World::getInstance()->_infoUserId, "f1");
}

TEST_F(FriendListTest, APushedChallengeIsOfferedOverTheCover) {
    // No read has been answered, so the list is still covered. The accepted push must win over the
    // values the list was opened with: mode 3 becomes 2.
    FriendListState* screen = open();
    ASSERT_TRUE(covered(screen));
    nativeGcmCallback(R"({"action":"challenge","game_id":"g-7","user_name":"Siti N.",
        "userIdLawan":"1002","topicName":"Sains"})");
    frame();
    ASSERT_NE(screen->getChallengePopup(), nullptr);
    ASSERT_TRUE(support::tap("panel_awal/oke_button"));
    frame();
    EXPECT_TRUE(RouteProbes::isRunning(Route::Matchup));
    EXPECT_EQ(World::getInstance()->_gameMode, 2);
    EXPECT_EQ(World::getInstance()->_opponentId, "1002");
}

TEST_F(FriendListTest, LeavingMidDownloadLeavesThePhotoSlotFree) {
    FriendListState* screen = openWith(2, 0);
    // The loading flag is shared by all rows and outlives a list. If the row that holds the
    // download went without releasing it, the next list would wait for a free slot and never load
    // a photo.
    ASSERT_TRUE(support::advanceUntil([] { return FriendItemContainer::isLoadingPhoto(); }, 1.0));
    ASSERT_TRUE(screen->getContainers()[0]->holdsDownload());
    support::pressBack();
    frame();
    frame();
    EXPECT_FALSE(FriendItemContainer::isLoadingPhoto());

    // Emptied so that a request found below can come from the second list alone.
    http.sent.clear();
    FriendListState* again = openWith(1, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(support::advanceUntil([&] { return !http.sent.empty(); }, 1.0))
        << "the next list downloads its photos";
}

} // namespace

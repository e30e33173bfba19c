/*
 * Tests the player info page by pushing it with a chosen player id and answering its reads by
 * hand. The statistics come first from the game server; for another player a Facebook read for
 * name, place and photo follows, while the player's own page takes these from World. The loading
 * overlay stays until the reads and the favourites' icons are settled, and a failed or silent read
 * must still lead to a usable page. World, the texture cache and the service pointers are shared
 * by the tests, so the fixture sets the values it relies on and clears the doubles afterwards. One
 * test draws with a real renderer to check the win ring's pixels.
 */
#include "screens/UserInfoState.h"
#include "core/World.h"
#include "engine/image/Image.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/TextBMFont.h"
#include "engine_render/PixelHelpers.h"
#include "platform/Services.h"
#include "screens/LoadingLayer.h"
#include "services/GcmHelper.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/ScreenTest.h"
#include "ui/RemoteSprite.h"
#include "ui/SubTopicItem.h"
#include "ui/TopicPanel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using navigation::Route;

// Tata Surya stands before Aritmetika so that the sorting shows, its XP is a text, Aritmetika has
// no XP, and Geometri is not an object and must be left out.
constexpr const char* STATS = R"({"winCount":7,"playCount":9,"totalLevel":4,"favTopicData":{
    "Tata Surya":{"icon":"","info":"Planet","xp":"250"},
    "Aritmetika":{"icon":"","info":"Hitungan"},
    "Geometri":"bukan objek"}})";

// A successful Facebook reply. `picture` is pasted in without escaping, so it must hold no quote
// or backslash.
std::string graphUser(const std::string& picture) {
    return R"({"first_name":"Siti","last_name":"Nurhaliza","location":{"name":"Medan, Indonesia"},
              "picture":{"data":{"url":")" +
           picture + R"("}}})";
}

// The player info page pushed over a plain screen with the HTTP and Facebook doubles.
class UserInfoStateTest : public ScreenTest {
protected:
    // Unlike a fixture that pushes its page here, this one leaves it to open(), because the tests
    // differ in whose page they show. The XP map is emptied since World outlives a test and some
    // tests compare the whole map.
    void SetUp() override {
        std::filesystem::remove_all(writable);
        engine::FileUtils::getInstance()->setWritablePath(writable.string());
        ScreenTest::SetUp();
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        World* world = World::getInstance();
        world->_userId = "1001";
        world->_userNameShort = "Budi S.";
        world->_userLocation = "Bandung";
        world->_userPangkat = "Cendekia";
        world->_topicXp.clear();
        below = director->getRunningScene();
    }
    // The textures are dropped so that a photo or icon cached by one test is not found by the
    // next, which would then skip its download.
    void TearDown() override {
        ScreenTest::TearDown();
        engine::TextureCache::getInstance()->removeAllTextures();
        platform::services().http = nullptr;
        platform::services().facebook = nullptr;
        engine::FileUtils::getInstance()->setWritablePath("");
        std::filesystem::remove_all(writable);
    }

    // The id must be in World before the push, as the page picks its player from there when it
    // starts. "1001" is the logged-in player set in SetUp(), and another id such as "2002" gives
    // someone else's page. Returns null if the page did not open.
    UserInfoState* open(const std::string& shownId) {
        World::getInstance()->_infoUserId = shownId;
        navigation::push(Route::UserInfo);
        frame();
        return support::findNode<UserInfoState>();
    }
    // Answers the first request of the test. Tests that open several pages answer
    // `http.sent.back()` themselves.
    void answerStats(const std::string& body, long status = 200) {
        http.answer(http.sent.at(0), status, body);
        frame();
    }
    static std::string text(const std::string& name) {
        auto* label = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget(name));
        return label ? label->getString() : "<none>";
    }
    bool loading() { return support::findNode<LoadingLayer>() != nullptr; }
    // The rows in tree order, which lets a test check how the favourites are sorted.
    std::vector<SubTopicItem*> favourites() {
        std::vector<SubTopicItem*> found;
        collect(director->getRunningScene(), found);
        return found;
    }
    static void collect(engine::Node* node, std::vector<SubTopicItem*>& found) {
        if (auto* row = dynamic_cast<SubTopicItem*>(node)) {
            found.push_back(row);
        }
        for (engine::Node* child : node->getChildren()) {
            collect(child, found);
        }
    }
    // Null when the card is missing and also when the card has no photo.
    engine::Node* photo() {
        engine::ui::Widget* card = support::findWidget("player_info_bg");
        return card ? card->getChildByName("foto_pemain") : nullptr;
    }

    const std::filesystem::path writable =
        std::filesystem::temp_directory_path() / ("brenvia_userinfo_" + std::to_string(getpid()));
    FakeHttpClient http;
    FakeFacebookBridge facebook;
    engine::Scene* below = nullptr;
};

TEST_F(UserInfoStateTest, AnotherPlayersPageWithStatisticsProfileAndSortedFavourites) {
    // 40 differs from the 250 in the reply, so the check at the end shows whether the other
    // player's XP was written over it.
    World::getInstance()->addTopicXp("Tata Surya", 40);
    ASSERT_NE(open("2002"), nullptr);
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->url,
              World::getInstance()->getServerAddress("/api/game/player/1001/userinfo/2002"));
    EXPECT_NE(http.sent[0]->body.find("\"nonce\""), std::string::npos);
    EXPECT_TRUE(loading());

    answerStats(STATS);
    ASSERT_EQ(facebook.pending.size(), 1u);
    const auto& [key, read] = *facebook.pending.begin();
    EXPECT_EQ(read.path, "/2002");
    EXPECT_NE(read.params.at("fields").find("picture.width(86).height(86)"), std::string::npos);
    // The statistics alone are not enough for another player: the overlay must wait for the
    // profile too.
    EXPECT_TRUE(loading());
    ASSERT_TRUE(facebook.answer(key, 0, graphUser("http://c/siti.png")));
    frame();
    EXPECT_FALSE(loading());

    // Only the initial of the last name is kept, and the place is cut at its comma: "Medan,
    // Indonesia" becomes "Medan".
    EXPECT_EQ(text("nama"), "Siti N.");
    EXPECT_EQ(text("lokasi"), "Medan");
    EXPECT_EQ(text("pangkat"), "") << "another player's title is not known";
    // 7 wins in 9 matches are 77.8 percent; the fraction is dropped, not rounded up to 78.
    EXPECT_EQ(text("value_persen"), "77");
    // The number here is `playCount`, 9, and not the 7 wins.
    EXPECT_EQ(text("value_menang"), "9 pertandingan");
    EXPECT_EQ(text("value_lvl"), "4");
    // The picture's address is not in the texture cache, so the photo is a sprite that loads it.
    EXPECT_NE(dynamic_cast<RemoteSprite*>(photo()), nullptr);

    const auto rows = favourites();
    ASSERT_EQ(rows.size(), 2u) << "an entry that is not an object is left out";
    // By name, which is the reverse of their order in the reply.
    EXPECT_EQ(rows[0]->getName(), "Aritmetika");
    EXPECT_EQ(rows[1]->getName(), "Tata Surya");
    EXPECT_EQ(World::getInstance()->_topicXp, (std::map<std::string, unsigned>{{"Tata Surya", 40}}))
        << "the player's own XP stays his own";
    auto* panel = support::findNode<TopicPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getTitleString(), "Topik Favorit");
}

TEST_F(UserInfoStateTest, ThePlayersOwnPageNeedsNoFacebookAndShowsHisTitle) {
    World::getInstance()->_userPhotoUrl = "http://c/budi.png";
    // The cache key is the photo's full address; with it in place no download is needed.
    engine::TextureCache::getInstance()->addImage(engine::Image(100, 100), "http://c/budi.png");
    ASSERT_NE(open("1001"), nullptr);
    // No matches means the percentage would divide by zero. The reply also lacks `totalLevel` and
    // `favTopicData`, which must read as 0 and as no favourites.
    answerStats(R"({"winCount":0,"playCount":0})");
    EXPECT_TRUE(facebook.pending.empty());
    EXPECT_FALSE(loading());
    EXPECT_EQ(text("nama"), "Budi S.");
    EXPECT_EQ(text("lokasi"), "Bandung");
    EXPECT_EQ(text("pangkat"), "Cendekia");
    EXPECT_EQ(text("value_persen"), "0") << "no match played";
    EXPECT_EQ(text("value_lvl"), "0");
    EXPECT_NE(photo(), nullptr);
    EXPECT_EQ(dynamic_cast<RemoteSprite*>(photo()), nullptr) << "a cached photo is used at once";
    EXPECT_EQ(support::findNode<TopicPanel>(), nullptr) << "no favourites, no panel";
}

TEST_F(UserInfoStateTest, AFailedFacebookReadGivesEmptyTextsAndNoPhoto) {
    ASSERT_NE(open("2002"), nullptr);
    answerStats(STATS);
    // The second argument is the result code: 0 goes with a profile, 1 makes the read fail.
    ASSERT_TRUE(facebook.answer(facebook.pending.begin()->first, 1, "{}"));
    frame();
    EXPECT_FALSE(loading());
    // The texts stay empty and do not fall back to "Budi S.", the logged-in player's name in
    // World.
    EXPECT_EQ(text("nama"), "");
    EXPECT_EQ(text("lokasi"), "");
    EXPECT_EQ(photo(), nullptr);
    EXPECT_EQ(text("value_persen"), "77");
}

TEST_F(UserInfoStateTest, AFacebookReadThatNeverAnswersShowsThePageAfterTheTimeLimit) {
    ASSERT_NE(open("2002"), nullptr);
    answerStats(STATS);
    // The key is copied now because the entry leaves `pending` when the page gives up on it.
    const int silent = facebook.pending.begin()->first;
    // The two waits bracket the limit: half a second before it the overlay must still be up, and
    // within the next second, so about half a second past the limit, it must be gone.
    EXPECT_FALSE(
        support::advanceUntil([&] { return !loading(); }, UserInfoState::PROFILE_TIMEOUT - 0.5));
    EXPECT_TRUE(support::advanceUntil([&] { return !loading(); }, 1.0));
    EXPECT_EQ(text("nama"), "");
    EXPECT_EQ(text("value_persen"), "77");
    EXPECT_FALSE(facebook.answer(silent, 0, graphUser(""))) << "dropped at the time limit";
}

TEST_F(UserInfoStateTest, ARefusedOrMalformedReplyShowsThePageWithoutNumbers) {
    const struct {
        const char* what;
        const char* body;
        long status;
    } cases[] = {
        {"unknown player", R"({"error":"unknown player"})", 404},
        {"not an object", "[7,9]", 200},
        {"not JSON", "<html>", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The player's own id is used so that no Facebook read follows and the refused reply alone
        // decides when the page appears.
        ASSERT_NE(open("1001"), nullptr);
        http.answer(http.sent.back(), c.status, c.body);
        frame();
        EXPECT_FALSE(loading());
        // A dash means that the numbers are unknown, unlike the "0" shown to a player who has
        // played no match.
        EXPECT_EQ(text("value_persen"), "-");
        EXPECT_EQ(text("nama"), "Budi S.");
        support::pressBack();
    }
    // The reply is an object, so parsing succeeds even though neither count is usable: one is a
    // text and the other has a fraction. An XP value, by contrast, is accepted as a text.
    UserInfoState::PlayerStats stats;
    ASSERT_TRUE(UserInfoState::parseUserInfo(R"({"winCount":"7","playCount":2.5})", stats));
    EXPECT_EQ(stats.stats["winCount"], 0) << "members of another type count as 0";
    EXPECT_EQ(stats.stats["playCount"], 0);
}

TEST_F(UserInfoStateTest, TheBackControlAndTheBackKeyPopTheShownPage) {
    for (const support::BackWay& back : support::BACK_WAYS) {
        SCOPED_TRACE(back.name);
        ASSERT_NE(open("1001"), nullptr);
        // Each pass opens a fresh page, so its request is the last one sent.
        http.answer(http.sent.back(), 200, R"({"winCount":0,"playCount":0})");
        frame();
        ASSERT_FALSE(loading());
        EXPECT_FALSE(support::isShown(support::findWidget("menu_button")));
        ASSERT_TRUE(back.go());
        frame();
        EXPECT_EQ(director->getRunningScene(), below);
    }
}

TEST_F(UserInfoStateTest, TheBackKeyWorksWhileLoadingAndALateReadGoesNowhere) {
    ASSERT_NE(open("2002"), nullptr);
    answerStats(STATS);
    // Taken while the read is still pending; leaving the page drops the entry it comes from.
    const int read = facebook.pending.begin()->first;
    ASSERT_TRUE(loading());
    support::pressBack();
    frame();
    EXPECT_EQ(director->getRunningScene(), below);
    EXPECT_FALSE(facebook.answer(read, 0, graphUser(""))) << "dropped when the page was left";

    // The back control over the overlay leaves a page that still loads, as the key does.
    ASSERT_NE(open("2002"), nullptr);
    ASSERT_TRUE(loading());
    ASSERT_TRUE(support::tap("back_button"));
    frame();
    EXPECT_EQ(director->getRunningScene(), below);
}

TEST_F(UserInfoStateTest, TheOverlayWaitsForTheFavouritesIconsAndNotForARefusedOne) {
    // Geometri is not among the favourites in the reply, so it shows that new XP values are merged
    // into the map and do not replace it.
    World::getInstance()->addTopicXp("Geometri", 40);
    ASSERT_NE(open("1001"), nullptr);
    answerStats(R"({"playCount":1,"favTopicData":{
        "Tata Surya":{"icon":"sub_uji.png","info":"","xp":"300"},
        "Aljabar":{"icon":"../rahasia.png","info":"","xp":"120"}}})");
    EXPECT_TRUE(loading());
    // The statistics and one icon. The name that climbs out of the icon folder is dropped without
    // holding up the overlay.
    ASSERT_EQ(http.sent.size(), 2u) << "a refused icon name is never requested";
    EXPECT_EQ(http.sent[1]->url, World::getInstance()->_iconServerPath + "sub_uji.png");
    const auto bytes = engine::Image(8, 8).encodePng();
    http.answer(http.sent[1], 200, std::string(bytes.begin(), bytes.end()));
    frame();
    EXPECT_FALSE(loading());
    // The favourite whose icon was refused still has its row.
    EXPECT_EQ(favourites().size(), 2u);
    EXPECT_EQ(
        World::getInstance()->_topicXp,
        (std::map<std::string, unsigned>{{"Aljabar", 120}, {"Geometri", 40}, {"Tata Surya", 300}}))
        << "the player's own page keeps his XP up to date";
}

// A win share becomes an arc from the top: 1 of 3 is about 120 degrees, so the samples at 5 and
// 100 lie on the arc while 130 and 350 do not. An arc drawn the other way round would cover 350
// and miss 5.
TEST_F(UserInfoStateTest, TheWinRingIsFilledClockwiseToTheWinPercentage) {
    engine::CairoRenderer renderer(600, 854);
    // Must be set before the page opens, so that the frames that follow are drawn into the image
    // read below.
    director->setRenderer(&renderer);
    struct Case {
        const char* stats;
        // Whether the arc covers the ring at 5, 100, 130 and 350 degrees clockwise from the top.
        std::array<bool, 4> won;
    };
    const Case cases[] = {
        {R"({"winCount":0,"playCount":4})", {false, false, false, false}},
        {R"({"winCount":1,"playCount":3})", {true, true, false, false}},
        {R"({"winCount":4,"playCount":4})", {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stats);
        ASSERT_NE(open("1001"), nullptr);
        http.answer(http.sent.back(), 200, c.stats);
        frame();
        engine::ui::Widget* ring = support::findWidget("cincin");
        ASSERT_NE(ring, nullptr);
        const engine::Size size = ring->getContentSize();
        const engine::Vec2 centre = ring->convertToWorldSpace({size.width / 2, size.height / 2});
        // Halfway between the ring's inner and outer edge.
        const float radius = 42.5f * ring->getScaleX();
        const engine::Image image = renderer.framebufferImage();
        const float angles[] = {5.0f, 100.0f, 130.0f, 350.0f};
        for (int k = 0; k < 4; ++k) {
            const float a = angles[k] * 3.14159265f / 180.0f;
            // Sine gives x and cosine gives y because the angle starts at the top and runs
            // clockwise. World y grows upwards and image rows grow downwards, hence the
            // subtraction from the height, 854. With a radius of 42.5, 100 degrees lies about 41.9
            // to the right of the centre and 7.4 below it.
            const std::uint32_t pixel =
                image.pixel(static_cast<int>(centre.x + radius * std::sin(a)),
                            static_cast<int>(854.0f - (centre.y + radius * std::cos(a))));
            const int red = testpix::channel(pixel, 0);
            const int green = testpix::channel(pixel, 1);
            // Tells the green arc from the grey track by the gap between the channels. The track,
            // D6DEE6, has red 214 and green 222, a gap of just 8.
            EXPECT_EQ(green - red > 100, c.won[k])
                << angles[k] << " degrees: " << std::hex << pixel;
            if (!c.won[k]) {
                EXPECT_TRUE(testpix::near(pixel, 0xD6DEE6FF, 12))
                    << angles[k] << " degrees shows the grey track: " << std::hex << pixel;
            }
        }
        // The page is popped before the next case so that the lookup of the ring finds the new
        // page's ring.
        support::pressBack();
        frame();
    }
    // The renderer is a local, so the director must let go of it before the test returns.
    director->setRenderer(nullptr);
}

TEST_F(UserInfoStateTest, APushedChallengeShowsItsPopup) {
    UserInfoState* screen = open("2002");
    ASSERT_NE(screen, nullptr);
    // The statistics have not been answered, so the popup has to work while the page is still
    // loading.
    director->getEventDispatcher()->dispatchCustomEvent(GcmHelper::NOTIF_GOT_GCM);
    frame();
    ASSERT_NE(screen->getChallengePopup(), nullptr);
}

} // namespace

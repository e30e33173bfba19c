/*
 * Drives the subtopic page from outside: the fixture pushes it over a plain scene, then a test
 * answers its requests by hand, runs a frame and looks at the widgets, analytics calls and scene
 * stack that result. The page loads in two steps, first the topic's JSON and then, unless the
 * banner is already in the texture cache, the banner picture; the loading overlay stays until both
 * are settled. The doubles sit in global services and singletons, so they must be in place before
 * the push, which sends the first request. Tests that answer a further page use
 * `http.sent.back()`, since the first request belongs to the fixture's page.
 */
#include "screens/SubTopicSelectState.h"
#include "core/World.h"
#include "engine/image/Image.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "platform/Services.h"
#include "screens/LoadingLayer.h"
#include "services/AdHelper.h"
#include "services/GcmHelper.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RecordingDevice.h"
#include "support/RecordingPlugin.h"
#include "support/RouteProbe.h"
#include "support/ScreenTest.h"
#include "ui/SubInfoPanels.h"
#include "ui/SubTopicItem.h"
#include "ui/TopicPanel.h"
#include "ui/TouchableSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using navigation::Route;

constexpr const char* BANNER = "banner_uji.png";

// The 7 among the tags is there to be skipped, so four entries give three rows. `link` is pasted
// in without escaping: a quote or backslash in it would break the JSON.
std::string page(const std::string& link = "http://127.0.0.1/promo/uji") {
    return R"({"topics":{"banner":")" + std::string(BANNER) +
           R"(","tags":["Tata Surya","Tubuh Manusia",7,"Warna dan Cahaya"],"name":"Ilmu Alam",
              "icon":"topik_uji.png","bgScreenColor":"227,242,253","bgPanelColor":"33,150,243",
              "link":")" +
           link + R"("}})";
}

// Real PNG bytes, so that a download answered with them can be decoded into a banner.
std::string png() {
    const auto bytes = engine::Image(56, 18).encodePng();
    return std::string(bytes.begin(), bytes.end());
}

// The subtopic page pushed over a plain screen, with the HTTP, Facebook and device doubles, the
// analytics recorder and probes for the screens it leads to.
class SubTopicSelectStateTest : public ScreenTest {
protected:
    // The order matters: the doubles, the route probes and the World values must be set before the
    // push, because the page reads them as it starts. `below` is taken before the push as well, so
    // that tests can tell when the page has been popped back to it.
    void SetUp() override {
        // Downloaded banners are saved under the writable folder: one of the test's own.
        std::filesystem::remove_all(writable);
        engine::FileUtils::getInstance()->setWritablePath(writable.string());
        ScreenTest::SetUp();
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        platform::services().device = &device;
        AdHelper::getInstance()->_analytics = &analytics;
        for (Route route : {Route::Ranking, Route::Options, Route::FriendList}) {
            support::probeRoute(route);
        }
        World* world = World::getInstance();
        world->_userId = "1001";
        // The space is deliberate: the request address must turn it into an underscore.
        world->_topicName = "Ilmu Alam";
        world->_subInfo["Tata Surya"] = "Planet, Bulan dan Matahari";
        below = director->getRunningScene();
        ASSERT_TRUE(navigation::push(Route::SubTopicSelect));
        frame();
        screen = support::findNode<SubTopicSelectState>();
        ASSERT_NE(screen, nullptr);
    }
    // The base tears down first, while the doubles are still plugged in. What follows undoes state
    // that would outlive the fixture: a banner left in the texture cache, for example, would make
    // the next test's page skip its download.
    void TearDown() override {
        ScreenTest::TearDown();
        engine::TextureCache::getInstance()->removeAllTextures();
        World::getInstance()->_subInfo.clear();
        AdHelper::getInstance()->_analytics = nullptr;
        platform::services().http = nullptr;
        platform::services().facebook = nullptr;
        platform::services().device = nullptr;
        engine::FileUtils::getInstance()->setWritablePath("");
        std::filesystem::remove_all(writable);
    }

    // The request of the page pushed by SetUp(), whatever has been sent since. at() throws if
    // nothing was sent, which fails the test instead of reading past the end.
    std::shared_ptr<platform::HttpRequest> pageRequest() { return http.sent.at(0); }
    void answerPage(const std::string& body, long status = 200) {
        http.answer(pageRequest(), status, body);
        frame();
    }
    // The banner as the main menu would have left it: in the texture cache under its key.
    void bannerOnDevice() {
        engine::TextureCache::getInstance()->addImage(engine::Image(56, 18),
                                                      World::getInstance()->_iconFolder + BANNER);
    }
    // Rows come back in tree order, parents before children and siblings as they were added, so an
    // index can be matched with the order of the tags.
    std::vector<SubTopicItem*> rows() {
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
    bool loading() { return support::findNode<LoadingLayer>() != nullptr; }
    // Taps the middle of a node once the lists above it have placed their children.
    static void tapNode(engine::Node* node) {
        // Without this a row in a list that has not been laid out yet would still report its old
        // position, and the tap would miss it.
        engine::ui::Layout::layoutAncestors(node);
        support::tapAt(support::centreOf(node));
    }
    // Counts recorded calls that hold the action as a whole field between two bars.
    // "logEventWithAction|Page View|Ilmu Alam|Ilmu Alam" counts for "Page View" but not for
    // "Page". An action in the last field, with no bar after it, is not counted.
    int logged(const std::string& action) {
        return static_cast<int>(std::count_if(
            analytics.calls.begin(), analytics.calls.end(), [&](const std::string& call) {
                return call.find("|" + action + "|") != std::string::npos;
            }));
    }

    // The process id keeps test processes that run side by side from deleting each other's folder.
    const std::filesystem::path writable =
        std::filesystem::temp_directory_path() / ("brenvia_subtopic_" + std::to_string(getpid()));
    FakeHttpClient http;
    FakeFacebookBridge facebook;
    RecordingDevice device;
    RecordingPlugin analytics;
    engine::Scene* below = nullptr;
    SubTopicSelectState* screen = nullptr;
};

TEST_F(SubTopicSelectStateTest, AsksForTheTopicWithUnderscoresUnderTheOverlay) {
    // One request so far: the banner's name is not known until this one is answered.
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(pageRequest()->url,
              World::getInstance()->getServerAddress("/api/player/1001/subtopics/Ilmu_Alam"));
    EXPECT_EQ(pageRequest()->method, platform::HttpMethod::Post);
    EXPECT_NE(pageRequest()->body.find("\"nonce\""), std::string::npos);
    EXPECT_TRUE(loading());
}

TEST_F(SubTopicSelectStateTest, ABannerOnTheDeviceBuildsThePageAtOnceWithTwoPageViews) {
    bannerOnDevice();
    answerPage(page());
    EXPECT_FALSE(loading());
    EXPECT_EQ(logged("Page View"), 2);
    EXPECT_EQ(analytics.calls.front(), "logEventWithAction|Page View|Ilmu Alam|Ilmu Alam");
    ASSERT_NE(support::findWidget("gbr_sub"), nullptr);
    EXPECT_NE(support::findNode<TouchableSprite>(support::findWidget("gbr_sub")), nullptr);

    const auto built = rows();
    ASSERT_EQ(built.size(), 3u) << "tags that are not texts are left out";
    EXPECT_EQ(built[0]->getName(), "Tata Surya");
    // The fourth tag has index 2 because the number before it gets no row.
    EXPECT_EQ(built[2]->getName(), "Warna dan Cahaya");
    // The reply gives colours as text, "227,242,253", in red, green, blue order.
    EXPECT_EQ(support::findWidget("Panel_1")->getColor(), (engine::Color3B{227, 242, 253}));
    auto* panel = support::findNode<TopicPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getBody()->getColor(), (engine::Color3B{33, 150, 243}));
    ASSERT_NE(panel->getLayoutParameter(), nullptr);
    EXPECT_EQ(panel->getLayoutParameter()->getMargin(), (engine::ui::Margin{0, 10, 0, 10}));
    EXPECT_EQ(support::findWidget("rootLayout")->getContentSize(), director->getVisibleSize());
}

TEST_F(SubTopicSelectStateTest, TheOverlayWaitsForTheBannerDownload) {
    answerPage(page());
    EXPECT_TRUE(loading());
    // The banner is not in the texture cache here, so reading the reply sends a second request.
    ASSERT_EQ(http.sent.size(), 2u);
    EXPECT_EQ(http.sent[1]->url, World::getInstance()->_iconServerPath + BANNER);
    http.answer(http.sent[1], 200, png());
    frame();
    EXPECT_FALSE(loading());
    EXPECT_NE(support::findNode<TouchableSprite>(support::findWidget("gbr_sub")), nullptr);
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(SubTopicSelectStateTest, ABannerThatNeverArrivesLeavesAPageWithoutBanner) {
    answerPage(page());
    // Fails each download in turn until the page gives up. The page's own request is the first in
    // `sent`, so attempt 0 waits for 2 requests, attempt 1 for 3, and so on. The test does not fix
    // the number of retries, but the overlay must be gone after at most four failures.
    // advanceUntil() lets time pass, as a retry need not be sent at once.
    for (int attempt = 0; attempt < 4 && loading(); ++attempt) {
        ASSERT_TRUE(support::advanceUntil([&] { return http.sent.size() >= 2u + attempt; }));
        http.answer(http.sent.back(), 404, "");
        frame();
    }
    EXPECT_FALSE(loading());
    EXPECT_EQ(support::findWidget("gbr_sub"), nullptr) << "no empty gap above the subtopics";
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(SubTopicSelectStateTest, ABannerNameThatIsNotAFileNameIsAMissingBanner) {
    std::string body = page();
    // A name that climbs out of the icon folder. It must count as missing before an address or a
    // file path is built from it, hence the single request below.
    body.replace(body.find(BANNER), std::string(BANNER).size(), "../rahasia.png");
    answerPage(body);
    frame();
    EXPECT_FALSE(loading());
    EXPECT_EQ(http.sent.size(), 1u) << "never requested";
    EXPECT_EQ(support::findWidget("gbr_sub"), nullptr);
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(SubTopicSelectStateTest, RefusedOrIncompletePagesBuildWithDefaults) {
    struct Case {
        const char* what;
        const char* body;
        long status;
    };
    const Case cases[] = {
        {"unknown topic", R"({"error":"unknown topic"})", 404},
        {"no topics", R"({"nonce":"1"})", 200},
        {"topics of another type", R"({"topics":[1]})", 200},
        {"not JSON", "<html>", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's page stays underneath, still unanswered. Each case pushes another page on
        // top and answers that one, whose request is the last sent.
        navigation::push(Route::SubTopicSelect);
        frame();
        http.answer(http.sent.back(), c.status, c.body);
        frame();
        EXPECT_FALSE(loading());
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(support::findWidget("gbr_sub"), nullptr);
        EXPECT_EQ(support::findWidget("Panel_1")->getColor(), (engine::Color3B{0, 0, 0}));
        support::pressBack();
    }
    // Here `topics` is an object, so the parse succeeds although its members have the wrong types;
    // they keep their defaults. In the table above a `topics` that is an array builds an empty
    // page as well.
    SubTopicSelectState::TopicPage defaults;
    EXPECT_TRUE(
        SubTopicSelectState::parseSubTopics(R"({"topics":{"tags":"x","icon":3}})", defaults));
    EXPECT_TRUE(defaults.tags.empty());
    EXPECT_EQ(defaults.icon, "");
}

TEST_F(SubTopicSelectStateTest, TheBannerOpensOnlyWebLinksThroughTheDevice) {
    struct Case {
        const char* link;
        bool opened;
    };
    const Case cases[] = {
        {"http://127.0.0.1:3000/promo/uji", true},
        {"https://contoh.id", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    bannerOnDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        navigation::push(Route::SubTopicSelect);
        frame();
        http.answer(http.sent.back(), 200, page(c.link));
        frame();
        // Building the page has already logged its page views, and an earlier case may have opened
        // a link. Both records are emptied so that the counts below belong to this tap alone.
        device.urls.clear();
        analytics.calls.clear();
        ASSERT_NE(support::findNode<TouchableSprite>(), nullptr);
        tapNode(support::findNode<TouchableSprite>());
        EXPECT_EQ(device.urls.size(), c.opened ? 1u : 0u);
        EXPECT_EQ(logged("Banner Clicked"), c.opened ? 1 : 0);
        support::pressBack();
    }
}

TEST_F(SubTopicSelectStateTest, TheBackKeyPopsBeforeTheReplyAndALateBannerGoesNowhere) {
    answerPage(page());
    // The topic has been answered but the banner has not, so the back key arrives in the middle of
    // loading. The last request sent is therefore the banner's, and answering it after the pop
    // must not touch the page that is gone.
    ASSERT_TRUE(loading());
    support::pressBack();
    frame();
    EXPECT_EQ(director->getRunningScene(), below);
    EXPECT_TRUE(http.wasCancelled(pageRequest()));
    http.answer(http.sent.back(), 200, png());
    frame();
    EXPECT_EQ(director->getRunningScene(), below);

    // The back control over the overlay leaves a page that still loads, as the key does.
    ASSERT_TRUE(navigation::push(Route::SubTopicSelect));
    frame();
    ASSERT_TRUE(loading());
    ASSERT_TRUE(support::tap("back_button"));
    frame();
    EXPECT_EQ(director->getRunningScene(), below);
}

TEST_F(SubTopicSelectStateTest, TheMenuButtonOpensTheOptionsOverThePage) {
    bannerOnDevice();
    answerPage(page());
    auto* options = dynamic_cast<engine::ui::Button*>(support::findWidget("Header/menu_button"));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->getTitleText(), "Pengaturan") << "named for what it opens";
    EXPECT_EQ(director->getRunningScene()->getBackgroundColor(),
              support::findWidget("Panel_1")->getColor())
        << "the bands around the page take its background colour";
    ASSERT_TRUE(support::tap("Header/menu_button"));
    frame();
    EXPECT_EQ(support::runningProbe(), "Options");
    // The plain scene, the subtopic page and the options: the page is kept for the way back, not
    // replaced.
    EXPECT_EQ(director->getSceneStackSize(), 3u);
}

TEST_F(SubTopicSelectStateTest, TheBackControlAndTheBackKeyPopTheBuiltPage) {
    bannerOnDevice();
    for (const support::BackWay& back : support::BACK_WAYS) {
        SCOPED_TRACE(back.name);
        // The first pass uses the page from SetUp(). That page is popped at the end of the pass,
        // so later passes push their own.
        if (director->getRunningScene() == below) {
            ASSERT_TRUE(navigation::push(Route::SubTopicSelect));
            frame();
        }
        // The last request is the page's own because the cached banner sends none.
        http.answer(http.sent.back(), 200, page());
        frame();
        ASSERT_FALSE(loading());
        ASSERT_TRUE(back.go());
        frame();
        EXPECT_EQ(director->getRunningScene(), below);
    }
}

TEST_F(SubTopicSelectStateTest, ASubtopicsRankingOpensFromItsInfoPanel) {
    bannerOnDevice();
    answerPage(page());
    // Row 1 is "Tubuh Manusia", the second tag.
    tapNode(rows()[1]);
    ASSERT_TRUE(
        support::advanceUntil([] { return support::findNode<SubTopicInfoPanel>() != nullptr; }));
    // The button moves with the panel while it animates. Tapping before it rests could hit the
    // place it has just left.
    support::advanceUntil([] { return !support::findNode<TopicPanel>()->isAnimating(); });
    engine::ui::Widget* ranking =
        support::findWidget("ranking_button", support::findNode<SubTopicInfoPanel>());
    ASSERT_NE(ranking, nullptr);
    tapNode(ranking);
    frame();
    EXPECT_EQ(support::runningProbe(), "Ranking");
    // SetUp() had set "Ilmu Alam"; the tap replaces the topic with the chosen subtopic, so the
    // ranking is opened for that one.
    EXPECT_EQ(World::getInstance()->_topicName, "Tubuh Manusia");
}

TEST_F(SubTopicSelectStateTest, APushedChallengeShowsItsPopup) {
    // Stands in for a push message. The page's request is still unanswered here, so the popup must
    // not depend on the page being built.
    director->getEventDispatcher()->dispatchCustomEvent(GcmHelper::NOTIF_GOT_GCM);
    frame();
    ASSERT_NE(screen->getChallengePopup(), nullptr);
    EXPECT_EQ(screen->getChallengePopup()->getParent(), screen);
}

} // namespace

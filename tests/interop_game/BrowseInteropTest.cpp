#include "DevServerFixture.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/TextBMFont.h"
#include "screens/LoadingLayer.h"
#include "screens/Navigation.h"
#include "screens/RangkingScreen.h"
#include "screens/SubTopicSelectState.h"
#include "services/HttpHelper.h"
#include "support/ScreenDriver.h"
#include "support/ScreenRender.h"
#include "ui/RankItem.h"
#include "ui/RemoteSprite.h"
#include "ui/SubInfoPanels.h"
#include "ui/SubTopicItem.h"
#include "ui/TopicPanel.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using navigation::Route;

// The browsing screens over the real clients against the development server, signed in as the
// test user who is friends with everyone.
class BrowseInteropTest : public DevServerFixture {
protected:
    static constexpr const char* PLAYER = "100001";

    void SetUp() override {
        std::filesystem::remove_all(writable);
        engine::FileUtils::getInstance()->setWritablePath(writable.string());
        DevServerFixture::SetUp();
        useGameClients(PLAYER);
        ASSERT_TRUE(loginGamePlayer(PLAYER));
    }
    void TearDown() override {
        engine::Director::getInstance()->setRenderer(nullptr);
        DevServerFixture::TearDown();
        engine::FileUtils::getInstance()->setWritablePath("");
        std::filesystem::remove_all(writable);
    }

    // What the main menu leaves behind for the screens it opens: the subtopics' lines of
    // information and the topic's icon in the texture cache.
    void openMainMenuData(const std::string& topicIcon) {
        std::optional<std::string> reply;
        engine::RefPtr<engine::Node> owner(engine::Node::create());
        World* world = World::getInstance();
        HttpHelper::getInstance()->addRequest(
            world->getServerAddress("/api/loadMainMenuData/" + std::string(PLAYER)),
            platform::HttpMethod::Post, owner.get(), [&](const std::string& body) { reply = body; },
            true);
        ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
        HttpHelper::getInstance()->deleteAllRequestsForObject(owner.get());
        rapidjson::Document doc;
        ASSERT_TRUE(HttpHelper::readAnswer(*reply, doc, {"sub_topic_info"}));
        world->parseSubInfoData(doc["sub_topic_info"]);
        world->_mainMenuData = *reply;
        bool loaded = false;
        if (!world->loadIconExternal(topicIcon, [&](RemoteSprite*) { loaded = true; })) {
            ASSERT_TRUE(pumpUntil([&] { return loaded; }));
        }
        ASSERT_FALSE(world->getIconPath(topicIcon).empty());
    }

    // Draws the snapshot the ranking shows behind itself.
    engine::CairoRenderer snapshotRenderer{600, 854};
    const std::filesystem::path writable =
        std::filesystem::temp_directory_path() / ("brenvia_browse_" + std::to_string(getpid()));

    // The ranking's photos have all arrived.
    static bool photosDownloaded() {
        for (RankItem* row : all<RankItem>(engine::Director::getInstance()->getRunningScene())) {
            auto* photo = dynamic_cast<RemoteSprite*>(row->getChildByName("foto"));
            if (photo && !photo->isDownloaded()) {
                return false;
            }
        }
        return true;
    }

    static bool loading() { return support::findNode<LoadingLayer>() != nullptr; }
    static std::string text(engine::Node* root, const std::string& name) {
        auto* label = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget(name, root));
        return label ? label->getString() : "<none>";
    }
    template <class T> static std::vector<T*> all(engine::Node* node) {
        std::vector<T*> found;
        collect(node, found);
        return found;
    }
    template <class T> static void collect(engine::Node* node, std::vector<T*>& found) {
        if (auto* item = dynamic_cast<T*>(node)) {
            found.push_back(item);
        }
        for (engine::Node* child : node->getChildren()) {
            collect(child, found);
        }
    }
};

TEST_F(BrowseInteropTest, RankingOfASubtopicWithPhotosLocationsAndScores) {
    World::getInstance()->_topicName = "Tata Surya";
    ASSERT_TRUE(navigation::push(Route::Ranking));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<RangkingScreen>() && !loading(); }));
    const auto rows = all<RankItem>(engine::Director::getInstance()->getRunningScene());
    ASSERT_EQ(rows.size(), 3u) << "the three bots have XP in every subtopic";
    int previous = 1 << 30;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(rows[i], "nomor"), std::to_string(i + 1));
        EXPECT_EQ(rows[i]->getPlayerId().rfind("9000", 0), 0u) << rows[i]->getPlayerId();
        EXPECT_FALSE(text(rows[i], "name").empty());
        EXPECT_NE(text(rows[i], "lokasi"), "");
        EXPECT_NE(text(rows[i], "lokasi"), "Bumi") << "every bot has a city";
        const int score = std::stoi(text(rows[i], "score_box/score"));
        EXPECT_LE(score, previous) << "best first";
        previous = score;
        EXPECT_NE(rows[i]->getChildByName("foto"), nullptr);
    }
    ASSERT_TRUE(pumpUntil([&] { return photosDownloaded(); }))
        << "the photos arrive from the content server";
}

TEST_F(BrowseInteropTest, ASubtopicPageWithItsBannerAndSubtopics) {
    openMainMenuData("topik_sains.png");
    World::getInstance()->_topicName = "Sains";
    ASSERT_TRUE(navigation::push(Route::SubTopicSelect));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<SubTopicSelectState>() && !loading(); }));
    auto* screen = support::findNode<SubTopicSelectState>();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->getBannerLink().find("/promo/"), std::string::npos);
    auto* banner = screen->getChildByName("rootLayout");
    ASSERT_NE(banner, nullptr);
    EXPECT_NE(support::findWidget("gbr_sub"), nullptr);
    EXPECT_NE(engine::TextureCache::getInstance()->getTextureForKey(
                  World::getInstance()->getIconPath("banner_sains.png")),
              nullptr)
        << "the banner came from the content server";

    const auto rows = all<SubTopicItem>(screen);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string> names = {"Tata Surya", "Tubuh Manusia", "Warna dan Cahaya"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->getName(), names[i]);
    }
    EXPECT_TRUE(support::renderRunningScreen("subtopics.png"));

    // The first subtopic's ranking opens from its info sub-panel, over a snapshot of the page.
    support::tapAt(support::centreOf(rows[0]));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<SubTopicInfoPanel>() != nullptr; }));
    pumpUntil([] { return !support::findNode<TopicPanel>()->isAnimating(); });
    EXPECT_TRUE(support::renderRunningScreen("subtopics_open.png"));
    engine::Director* director = engine::Director::getInstance();
    // The snapshot behind the ranking needs a renderer, which then draws the ranking too.
    director->setRenderer(&snapshotRenderer);
    ASSERT_TRUE(support::tap("ranking_button", support::findNode<SubTopicInfoPanel>()));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<RangkingScreen>() && !loading(); }));
    EXPECT_EQ(World::getInstance()->_topicName, "Tata Surya");
    EXPECT_EQ(all<RankItem>(director->getRunningScene()).size(), 3u);
    ASSERT_TRUE(pumpUntil([&] { return photosDownloaded(); }));
    EXPECT_TRUE(support::renderRunningScreen("ranking.png"));
    director->setRenderer(nullptr);
    support::pressBack();
    EXPECT_EQ(support::findNode<RangkingScreen>(), nullptr);
    EXPECT_NE(support::findNode<SubTopicSelectState>(), nullptr);
}

} // namespace

#include "DevServerFixture.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/ui/TextBMFont.h"
#include "screens/LoadingLayer.h"
#include "screens/Navigation.h"
#include "screens/RangkingScreen.h"
#include "support/ScreenDriver.h"
#include "support/ScreenRender.h"
#include "ui/RankItem.h"
#include "ui/RemoteSprite.h"

#include <string>
#include <vector>

namespace {

using navigation::Route;

// The browsing screens over the real clients against the development server, signed in as the
// test user who is friends with everyone.
class BrowseInteropTest : public DevServerFixture {
protected:
    static constexpr const char* PLAYER = "100001";

    void SetUp() override {
        DevServerFixture::SetUp();
        useGameClients(PLAYER);
        ASSERT_TRUE(loginGamePlayer(PLAYER));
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
    // The photos arrive from the content server.
    ASSERT_TRUE(pumpUntil([&] {
        for (RankItem* row : rows) {
            auto* photo = dynamic_cast<RemoteSprite*>(row->getChildByName("foto"));
            if (photo && !photo->isDownloaded()) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_TRUE(support::renderRunningScreen("ranking.png"));
}

} // namespace

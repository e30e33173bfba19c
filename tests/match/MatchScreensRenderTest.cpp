#include "MatchScreenTest.h"
#include "engine/image/Image.h"
#include "engine/platform/View.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/ui/Button.h"
#include "match/ConnectionTimeoutScene.h"
#include "match/MatchupState.h"
#include "match/PlayState.h"
#include "match/ResultState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace {

using navigation::Route;

// Draws the match screens at the design size as a player sees them. With
// BRENVIA_RENDER_DIR set to a folder, each frame is also written there as a PNG
// (docs/screens/ holds the committed ones).
class MatchScreensRenderTest : public matchtest::MatchScreenTest {
protected:
    void SetUp() override {
        MatchScreenTest::SetUp();
        renderer = std::make_unique<engine::CairoRenderer>(600, 854);
        director->setRenderer(renderer.get());
        world->_userPangkat = "Cendekia";
        world->_opponentPangkat = "Pelajar";
        world->_userLocation = "Bandung";
        world->_opponentLocation = "Surabaya";
    }
    void TearDown() override {
        director->setRenderer(nullptr);
        MatchScreenTest::TearDown();
    }

    // The frame now shown; written out when asked. Fails when it is one flat colour.
    void capture(const std::string& name) {
        frame();
        const engine::Image image = renderer->framebufferImage();
        std::set<std::uint32_t> colours;
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 8u) << name << " looks empty";
        if (const char* folder = std::getenv("BRENVIA_RENDER_DIR")) {
            EXPECT_TRUE(image.saveToPng(std::string(folder) + "/" + name + ".png"));
        }
    }

    std::unique_ptr<engine::CairoRenderer> renderer;
};

TEST_F(MatchScreensRenderTest, MatchSetUp) {
    world->_gameMode = 1;
    world->_gameId = "1301";
    navigation::replace(Route::Matchup);
    frame();
    for (auto& [id, pending] : facebook.pending) {
        facebook.answer(id, 0,
                        R"({"first_name":"Siti","last_name":"Aminah",)"
                        R"("location":{"name":"Surabaya, Indonesia"}})");
        break;
    }
    reply("/saved", R"({"pangkatLawan":"Pelajar","data":")" +
                        matchtest::packed(R"({"soal":)" + matchtest::questionSet(6) +
                                          R"(,"questionIds":["q0","q1","q2","q3","q4","q5"],)"
                                          R"("dataJawabanHost":[],"dataWaktuHost":[]})") +
                        R"("})");
    ASSERT_TRUE(support::advanceUntil(
        [&] {
            auto* screen = support::findNode<MatchupState>();
            return screen && screen->isCountdownRunning() && screen->countdownLeft() < 2.5f;
        },
        10.0));
    capture("match_setup");
}

TEST_F(MatchScreensRenderTest, PlayRound) {
    probe(Route::Result);
    world->_gameId = "1302";
    world->_isRealtime = true;
    world->_isSideA = true;
    world->parseSoal(R"([)" +
                     std::string(R"({"_id":"q0","text":"Planet manakah yang dijuluki planet )"
                                 R"(merah?","img":"","answers":[{"_id":"a","text":"Mars",)"
                                 R"("correct":true},{"_id":"b","text":"Venus","correct":false},)"
                                 R"({"_id":"c","text":"Jupiter","correct":false},)"
                                 R"({"_id":"d","text":"Saturnus","correct":false}]},)") +
                     matchtest::questionSet(5).substr(1));
    SocketIOHelper::getInstance()->init(world->getServerAddress("/1302"));
    navigation::replace(Route::Play);
    frame();
    auto* screen = support::findNode<PlayState>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(support::advanceUntil([&] { return screen->answersOpen(); }, 8.0));
    for (int i = 0; i < 150; ++i) {
        frame();
    }
    support::tapAt(support::centreOf(screen->getButtonWithTitle("Mars")));
    channel->message(R"({"action":"sync_jawaban","jawaban":"Venus","time":4.1,"isHost":false})");
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    capture("play_round");
}

TEST_F(MatchScreensRenderTest, Result) {
    world->_isRealtime = true;
    world->_isSideA = true;
    world->_playerPoints = 87;
    world->_opponentPoints = 60;
    world->_headToHeadScore = "4-2";
    world->_totalXp = 300;
    navigation::replace(Route::Result);
    for (int i = 0; i < 150; ++i) {
        frame();
    }
    capture("result");
}

TEST_F(MatchScreensRenderTest, OpponentLeft) {
    world->_gameId = "1303";
    world->_isRealtime = true;
    world->parseSoal(matchtest::questionSet(6));
    navigation::replace(Route::Play);
    for (int i = 0; i < 300; ++i) {
        frame();
    }
    director->pushScene(ConnectionTimeoutScene::createScene());
    capture("opponent_left");
}

// The set-up's states while a live challenge waits for its friend, at the three frame sizes of
// docs/screens/<W>x<H>/ (the whole design area shown, scaled to fit).
TEST_F(MatchScreensRenderTest, MatchSetUpWhileTheFriendIsAwaitedAtThreeSizes) {
    for (const auto& [width, height] : {std::pair{480, 854}, {600, 854}, {720, 1280}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        engine::View* view =
            engine::View::create("render", {static_cast<float>(width), static_cast<float>(height)});
        view->setDesignResolutionSize(600.0f, 854.0f, engine::ResolutionPolicy::ShowAll);
        director->setView(view);
        renderer = std::make_unique<engine::CairoRenderer>(width, height);
        director->setRenderer(renderer.get());
        const auto answerProfile = [&] {
            for (auto& [id, pending] : facebook.pending) {
                facebook.answer(id, 0,
                                R"({"first_name":"Siti","last_name":"Aminah",)"
                                R"("location":{"name":"Surabaya, Indonesia"}})");
                break;
            }
        };

        world->_gameMode = 3;
        navigation::replace(Route::Matchup);
        frame();
        answerProfile();
        reply("/challenge", R"({"gameId":"1304","side":"a","waitForOpponent":true})");
        channel->raise("connect");
        channel->message(R"({"action":"confirm_start_game"})");
        channel->message(R"({"action":"load_game_data","id-a":"1001","id-b":"2002","soal":")" +
                         matchtest::packed(matchtest::questionSet(6)) + R"("})");
        for (int i = 0; i < 6 * 60; ++i) {
            frame();
        }
        capture(size + "/match_setup_waiting");
        channel->message(R"({"action":"challenge_declined"})");
        for (int i = 0; i < 90; ++i) {
            frame();
        }
        capture(size + "/match_setup_declined");

        world->_gameMode = 2;
        world->_gameId = "1305";
        navigation::replace(Route::Matchup);
        frame();
        answerProfile();
        channel->raise("disconnect", "namespace refused");
        for (int i = 0; i < 80; ++i) {
            frame();
        }
        capture(size + "/match_setup_cancelled");
        director->setRenderer(nullptr);
        navigation::replace(Route::MainMenu);
        frame();
    }
}

} // namespace

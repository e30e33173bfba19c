/*
 * Brings the match screens into chosen moments of a match and draws them off screen through Cairo,
 * to check that something is drawn and that long texts keep to their places. Each test fills
 * World, opens a route, plays the part of server and opponent through the fakes, runs frames up to
 * the wanted moment and then captures it. Renderer and view belong to the tests while the Director
 * holds bare pointers to the renderers, so a renderer has to be detached before it is freed.
 * Without an output folder in the environment the checks still run and no picture is written.
 */
#include "MatchScreenTest.h"
#include "engine/image/Image.h"
#include "engine/platform/View.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Button.h"
#include "match/ConnectionTimeoutScene.h"
#include "match/MatchupState.h"
#include "match/PlayState.h"
#include "match/ResultState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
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
        // Replaces the ranks the base fixture has just set, so this must follow its SetUp.
        world->_userPangkat = "Cendekia";
        world->_opponentPangkat = "Pelajar";
        world->_userLocation = "Bandung";
        world->_opponentLocation = "Surabaya";
    }
    void TearDown() override {
        // Detached before the base resets the Director; the renderer itself is freed later, with
        // the fixture.
        director->setRenderer(nullptr);
        MatchScreenTest::TearDown();
    }

    // The frame now shown; written out when asked. Fails when it is one flat colour.
    void capture(const std::string& name) {
        // Draws once more, so that changes made since the last frame are in the picture.
        frame();
        const engine::Image image = renderer->framebufferImage();
        std::set<std::uint32_t> colours;
        // Every seventh pixel in both directions is enough to tell a drawn screen from an empty
        // one: at 600x854 that is 86 * 122 = 10492 samples.
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 8u) << name << " looks empty";
        if (const char* folder = std::getenv("BRENVIA_RENDER_DIR")) {
            // The name may hold a subfolder, as in "480x854/match_setup_waiting".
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
    // Answers the first waiting profile request and leaves the loop at once, so the map is not
    // walked any further after the answer.
    for (auto& [id, pending] : facebook.pending) {
        facebook.answer(id, 0,
                        R"({"first_name":"Siti","last_name":"Aminah",)"
                        R"("location":{"name":"Surabaya, Indonesia"}})");
        break;
    }
    // The match data is JSON packed inside JSON. Base64 has no quotes or backslashes, so it can
    // stand in the outer text without escaping.
    reply("/saved", R"({"pangkatLawan":"Pelajar","data":")" +
                        matchtest::packed(R"({"soal":)" + matchtest::questionSet(6) +
                                          R"(,"questionIds":["q0","q1","q2","q3","q4","q5"],)"
                                          R"("dataJawabanHost":[],"dataWaktuHost":[]})") +
                        R"("})");
    // The picture is wanted in the middle of the countdown, so the wait goes on until less than
    // 2.5 seconds are left.
    ASSERT_TRUE(support::advanceUntil(
        [&] {
            auto* screen = support::findNode<MatchupState>();
            return screen && screen->isCountdownRunning() && screen->countdownLeft() < 2.5f;
        },
        10.0));
    capture("match_setup");
}

TEST_F(MatchScreensRenderTest, PlayRound) {
    // With a probe on the result route, a match that ran to its end would not build the real
    // result screen.
    probe(Route::Result);
    world->_gameId = "1302";
    world->_isRealtime = true;
    world->_isSideA = true;
    // One readable question goes in front of five generated ones. substr(1) drops the "[" of the
    // generated set, so the pieces join into a single array of six.
    world->parseSoal(R"([)" +
                     std::string(R"({"_id":"q0","text":"Planet manakah yang dijuluki planet )"
                                 R"(merah?","img":"","answers":[{"_id":"a","text":"Mars",)"
                                 R"("correct":true},{"_id":"b","text":"Venus","correct":false},)"
                                 R"({"_id":"c","text":"Jupiter","correct":false},)"
                                 R"({"_id":"d","text":"Saturnus","correct":false}]},)") +
                     matchtest::questionSet(5).substr(1));
    // Opens the fake channel, through which the opponent's answer is sent below. Without it
    // channel would still be null.
    SocketIOHelper::getInstance()->init(world->getServerAddress("/1302"));
    navigation::replace(Route::Play);
    frame();
    auto* screen = support::findNode<PlayState>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(support::advanceUntil([&] { return screen->answersOpen(); }, 8.0));
    // 150 frames are 2.5 seconds, so the round's clock has visibly run before the tap.
    for (int i = 0; i < 150; ++i) {
        frame();
    }
    support::tapAt(support::centreOf(screen->getButtonWithTitle("Mars")));
    // The opponent picks a wrong answer. isHost is false because the player under test is side A.
    channel->message(R"({"action":"sync_jawaban","jawaban":"Venus","time":4.1,"isHost":false})");
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    capture("play_round");
}

// The answers while they wait for the round's clock (tinted, dimmed), and "Waktu habis!".
TEST_F(MatchScreensRenderTest, PlayRoundWaitingThenTimeUp) {
    probe(Route::Result);
    world->_gameId = "1306";
    world->_isRealtime = true;
    world->_isSideA = true;
    world->parseSoal(matchtest::questionSet(6));
    SocketIOHelper::getInstance()->init(world->getServerAddress("/1306"));
    navigation::replace(Route::Play);
    frame();
    auto* screen = support::findNode<PlayState>();
    ASSERT_NE(screen, nullptr);
    // Waits for the short time in which the answers can be seen but not yet tapped. The assertion
    // below confirms that the round has not opened.
    ASSERT_TRUE(support::advanceUntil(
        [&] {
            return screen->answerButtons()[0]->isVisible() &&
                   screen->answerButtons()[0]->getOpacity() >= 220;
        },
        8.0));
    ASSERT_FALSE(screen->answersOpen());
    capture("play_round_waiting");
    // Nothing is tapped, so the round runs to its end by itself.
    ASSERT_TRUE(support::advanceUntil([&] { return screen->timeUpLabel() != nullptr; }, 12.0));
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    capture("play_round_time_up");
}

TEST_F(MatchScreensRenderTest, Result) {
    world->_isRealtime = true;
    world->_isSideA = true;
    // The screen gets its values straight from World, so no match has to be played and no channel
    // opened.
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
    // Five seconds of play, so that a running round is on the screen before the other scene comes.
    for (int i = 0; i < 300; ++i) {
        frame();
    }
    // Pushed on top and not replaced, so the play scene stays on the stack underneath.
    director->pushScene(ConnectionTimeoutScene::createScene());
    capture("opponent_left");
}

// A three-line question and two-line answers, at the three frame sizes of the program (the
// whole design area shown, with bands). Every answer stays inside its button and the question
// between the header and the answers. With BRENVIA_RENDER_DIR set, written as
// <dir>/<W>x<H>/play_round_long.png.
class LongTextsRenderTest : public MatchScreensRenderTest,
                            public ::testing::WithParamInterface<std::pair<int, int>> {};

// The length matters: checkLongTexts expects this text to wrap into exactly three lines and the
// answers below into two, so a change of wording can fail the test.
const std::string kLongQuestion =
    "Planet manakah di tata surya kita yang memiliki cincin paling terang jika dilihat "
    "dari Bumi?";

// The image name goes to the first question and decides between the layouts with and without a
// picture. Five generated questions follow, which makes six.
std::string longTextSet(const std::string& image) {
    const char* answers[] = {
        "Saturnus, planet bercincin yang terkenal", "Jupiter, raksasa gas terbesar di tata surya",
        "Uranus, planet es yang berputar pada sisinya", "Neptunus, planet terjauh dari Matahari"};
    std::string json =
        R"([{"_id":"q0","text":")" + kLongQuestion + R"(","img":")" + image + R"(","answers":[)";
    for (int i = 0; i < 4; ++i) {
        json += std::string(i ? "," : "") + R"({"_id":"a)" + std::to_string(i) + R"(","text":")" +
                answers[i] + R"(","correct":)" + (i == 0 ? "true" : "false") + "}";
    }
    return json + "]}," + matchtest::questionSet(5).substr(1);
}

// A node's box in the coordinates of `space`.
engine::Rect boxIn(const engine::Node* node, const engine::Node* space) {
    // Two opposite corners go through world coordinates into those of space, so the scale of the
    // node and of its parents is included. Taking the minimum and the absolute difference keeps
    // the box valid when an axis is flipped. For a turned node it would not be the true outline.
    const engine::Size size = node->getContentSize();
    const engine::Vec2 a = space->convertToNodeSpace(node->convertToWorldSpace({0, 0}));
    const engine::Vec2 b =
        space->convertToNodeSpace(node->convertToWorldSpace({size.width, size.height}));
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Plays to the open first round and checks where its texts are.
void checkLongTexts(PlayState* screen) {
    // A failed ASSERT ends this helper but not its caller, which still goes on to detach its
    // renderer.
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(support::advanceUntil([&] { return screen->answersOpen(); }, 8.0));
    for (int i = 0; i < 30; ++i) {
        support::frame();
    }
    engine::Label* question = screen->questionLabel();
    const std::string shown = question->getString();
    // The label's string holds the line breaks of the wrapping, so two of them mean three lines.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << "three lines: " << shown;
    // All boxes are measured in the question's parent, so they can be compared directly. Y grows
    // upwards: the question's top must not pass the header's lower edge.
    const engine::Node* content = question->getParent();
    const engine::Rect q = boxIn(question, content);
    auto* header = support::findWidget("konten/header");
    ASSERT_NE(header, nullptr);
    EXPECT_LE(q.getMaxY(), boxIn(header, content).getMinY()) << "clear of the header";
    for (std::size_t i = 0; i < screen->answerButtons().size(); ++i) {
        const engine::Rect button = boxIn(screen->answerButtons()[i], content);
        const engine::Rect text = boxIn(screen->answerLabels()[i], content);
        const std::string lines = screen->answerLabels()[i]->getString();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << "two lines: " << lines;
        EXPECT_GE(text.getMinX(), button.getMinX()) << lines;
        EXPECT_LE(text.getMaxX(), button.getMaxX()) << lines;
        EXPECT_GE(text.getMinY(), button.getMinY()) << lines;
        EXPECT_LE(text.getMaxY(), button.getMaxY()) << lines;
        // Long answers may be shrunk to fit, but not below 12/42, about 0.286 of full size. The
        // tiny allowance takes up float rounding.
        EXPECT_GE(screen->answerLabels()[i]->getScaleX(), 12.0f / 42.0f - 1e-6f);
        // Checked for the first button and without a picture.
        if (i == 0 && !screen->pictureFrame()->isVisible()) {
            EXPECT_LE(button.getMaxY(), q.getMinY()) << "the question above the answers";
        }
    }
}

TEST_P(LongTextsRenderTest, PlayRoundWithLongTexts) {
    const auto [width, height] = GetParam();
    engine::View* view = engine::View::create("test", {float(width), float(height)});
    // ShowAll takes the smaller scale. At 480x854 that is 480 / 600 = 0.8, so the design fills 480
    // x 683.2 with bands of 85.4 above and below; at 720x1280 it is 1.2.
    view->setDesignResolutionSize(600.0f, 854.0f, engine::ResolutionPolicy::ShowAll);
    director->setView(view);
    // Lives on the stack of this test, so it has to be detached at the end, before TearDown comes
    // to it.
    engine::CairoRenderer sized(width, height);
    director->setRenderer(&sized);
    probe(Route::Result);
    world->_gameId = "1304";
    world->_isRealtime = true;
    world->_isSideA = true;
    world->parseSoal(longTextSet(""));
    SocketIOHelper::getInstance()->init(world->getServerAddress("/1304"));
    navigation::replace(Route::Play);
    frame();
    auto* screen = support::findNode<PlayState>();
    checkLongTexts(screen);
    // Saved here and not through capture(), because capture() reads the fixture's own renderer,
    // which has the fixed size.
    if (const char* folder = std::getenv("BRENVIA_RENDER_DIR")) {
        const std::string dir =
            std::string(folder) + "/" + std::to_string(width) + "x" + std::to_string(height);
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(sized.framebufferImage().saveToPng(dir + "/play_round_long.png"));
    }
    director->setRenderer(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ThreeSizes, LongTextsRenderTest,
                         ::testing::Values(std::pair{480, 854}, std::pair{600, 854},
                                           std::pair{720, 1280}),
                         [](const auto& info) {
                             // Gives test names such as 480x854; GoogleTest accepts letters and
                             // digits there.
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

// The picture layout's narrower buttons take the long answers too.
TEST_F(MatchScreensRenderTest, LongAnswersStayInsideThePictureLayoutsButtons) {
    probe(Route::Result);
    world->_gameId = "1305";
    world->_isRealtime = true;
    world->_isSideA = true;
    world->parseSoal(longTextSet("planet.png"));
    // The picture is put into the cache under World's image path plus the file name before the
    // play screen is built, so no picture file is needed. The image is 8 x 8 pixels of four bytes,
    // all 200.
    const std::string key = world->getImagePath() + "planet.png";
    engine::TextureCache::getInstance()->addImage(
        engine::Image(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 200)), key);
    SocketIOHelper::getInstance()->init(world->getServerAddress("/1305"));
    navigation::replace(Route::Play);
    frame();
    auto* screen = support::findNode<PlayState>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(support::advanceUntil([&] { return screen->answersOpen(); }, 8.0));
    engine::Label* question = screen->questionLabel();
    const engine::Node* content = question->getParent();
    // From top to bottom the order must be header, question, picture.
    EXPECT_LE(boxIn(question, content).getMaxY(),
              boxIn(support::findWidget("konten/header"), content).getMinY());
    EXPECT_GE(boxIn(question, content).getMinY(), boxIn(screen->pictureFrame(), content).getMaxY());
    for (std::size_t i = 0; i < 4; ++i) {
        const engine::Rect button = boxIn(screen->answerButtons()[i], content);
        const engine::Rect text = boxIn(screen->answerLabels()[i], content);
        EXPECT_GE(text.getMinX(), button.getMinX());
        EXPECT_LE(text.getMaxX(), button.getMaxX());
        EXPECT_GE(text.getMinY(), button.getMinY());
        EXPECT_LE(text.getMaxY(), button.getMaxY());
    }
    capture("play_round_picture_long");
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
        // The assignment frees the old renderer, which the Director still holds in the first pass,
        // so no frame may run before the next line sets the new one.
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
        // This answer brings the game id and the side. It has to come before the channel is used,
        // since the messages below need the client made for this challenge.
        reply("/challenge", R"({"gameId":"1304","side":"a","waitForOpponent":true})");
        channel->raise("connect");
        channel->message(R"({"action":"confirm_start_game"})");
        // The ids for sides a and b are those of the fixture's player and opponent, and the
        // questions are packed as the server sends them.
        channel->message(R"({"action":"load_game_data","id-a":"1001","id-b":"2002","soal":")" +
                         matchtest::packed(matchtest::questionSet(6)) + R"("})");
        // Six seconds without word from the friend bring the screen to its waiting state.
        for (int i = 0; i < 6 * 60; ++i) {
            frame();
        }
        capture(size + "/match_setup_waiting");
        channel->message(R"({"action":"challenge_declined"})");
        for (int i = 0; i < 90; ++i) {
            frame();
        }
        capture(size + "/match_setup_declined");

        // The second half joins a game whose id is already known, on a newly opened set-up screen.
        world->_gameMode = 2;
        world->_gameId = "1305";
        navigation::replace(Route::Matchup);
        frame();
        answerProfile();
        // The channel closes without ever having been connected, as when the server refuses the
        // namespace.
        channel->raise("disconnect", "namespace refused");
        for (int i = 0; i < 80; ++i) {
            frame();
        }
        capture(size + "/match_setup_cancelled");
        // Detached first, so the frame on the main menu probe is not drawn and the next pass can
        // free this renderer. Leaving the set-up screen lets the next size start with a new one.
        director->setRenderer(nullptr);
        navigation::replace(Route::MainMenu);
        frame();
    }
}

} // namespace

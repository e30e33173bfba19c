#include "match/PlayState.h"

#include "MatchScreenTest.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/Label.h"
#include "engine/image/Image.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Button.h"
#include "match/ProgressSprite.h"
#include "support/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using navigation::Route;

class PlayStateTest : public matchtest::MatchScreenTest {
protected:
    void SetUp() override {
        MatchScreenTest::SetUp();
        probe(Route::Result);
        platform::services().device = &device;
        world->_gameId = "1101";
        world->parseSoal(matchtest::questionSet(6));
    }
    void TearDown() override {
        platform::services().device = nullptr;
        MatchScreenTest::TearDown();
    }

    PlayState* open(bool live, bool sideA) {
        world->_isRealtime = live;
        world->_isSideA = sideA;
        if (live) {
            SocketIOHelper::getInstance()->init(world->getServerAddress("/1101"));
        }
        navigation::replace(Route::Play);
        frame();
        screen = support::findNode<PlayState>();
        return screen;
    }
    // Runs until the round's answers open (live: 0.1 s after "startSyncTime"; asynchronous: on
    // the start reply, which this answers).
    void openRound() {
        ASSERT_TRUE(support::advanceUntil(
            [&] {
                if (!world->_isRealtime) {
                    if (auto start = sentTo("/start_sync_time"); start && start->completion) {
                        http.answer(start, 200, R"({"success":true,"round":0})");
                    }
                }
                return screen->answersOpen();
            },
            8.0))
            << "round " << screen->round() << " does not open";
    }
    engine::ui::Button* buttonWith(const std::string& text) {
        return screen->getButtonWithTitle(text);
    }
    std::string rightText() { return screen->question().correctText; }
    std::string wrongText() {
        for (const auto& answer : screen->question().answers) {
            if (!answer.isCorrect) {
                return answer.text;
            }
        }
        return "";
    }
    void tapAnswer(const std::string& text) {
        engine::ui::Button* button = buttonWith(text);
        ASSERT_NE(button, nullptr) << text;
        support::tapAt(support::centreOf(button));
    }
    // The server settles the live round.
    void settleLive() {
        channel->message(R"({"action":"continue_game"})");
        frame();
    }
    void opponentAnswers(const std::string& text, double seconds, bool isHost = false) {
        channel->message(R"({"action":"sync_jawaban","jawaban":")" + text + R"(","time":)" +
                         std::to_string(seconds) + R"(,"isHost":)" + (isHost ? "true" : "false") +
                         "}");
        frame();
    }
    void skipToRound(int round) {
        while (screen->round() < round) {
            openRound();
            tapAnswer(wrongText());
            if (world->_isRealtime) {
                settleLive();
            } else {
                reply("/jawaban/", R"({"action":"continue_game"})");
            }
            const int from = screen->round();
            ASSERT_TRUE(support::advanceUntil([&] { return screen->round() > from; }, 2.0));
        }
    }

    RecordingDevice device;
    PlayState* screen = nullptr;
};

TEST_F(PlayStateTest, ALiveRoundOpensScoresTwoPointsASecondAndReportsTheAnswer) {
    ASSERT_NE(open(true, true), nullptr);
    EXPECT_TRUE(played("playBackgroundMusic music/coba_loop.ogg loop=1"));
    EXPECT_EQ(analytics.calls.back(), "logEventWithAction|Played Topic|Tata Surya|Tata Surya");
    EXPECT_EQ(screen->maxScore(), 140);
    openRound();
    EXPECT_EQ(channel->count("startSyncTime"), 1);
    EXPECT_EQ(channel->emitted.back().second, R"({"side":"a","gameId":"1101"})");
    EXPECT_EQ(screen->roundLabel()->getString(), "RONDE 1");

    advance(2.7);
    const float left = screen->timeLeft();
    tapAnswer(rightText());
    EXPECT_EQ(screen->playerScore(), static_cast<int>(2.0f * left));
    EXPECT_EQ(screen->playerScore(), 14);
    EXPECT_EQ(effectCount("sfx/Jawaban_benar.mp3"), 1);
    const auto& sync = channel->emitted.back();
    EXPECT_EQ(sync.first, "message");
    EXPECT_NE(sync.second.find(R"("jawaban":")" + rightText() + R"(")"), std::string::npos);
    EXPECT_NE(sync.second.find(R"("isHost":true)"), std::string::npos);
    auto report = sentTo("/indexsoal/0/jawaban/");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->url,
              world->getServerAddress("/api/realtime/true/game/1101/player/1001/side/a/"
                                      "indexsoal/0/jawaban/q0-0"));
    EXPECT_EQ(SocketIOHelper::getInstance()->_expectedAction, "continue_game");
    EXPECT_EQ(buttonWith(rightText())->getColor(), screen->_correctColor);
    EXPECT_TRUE(screen->playerMarker()->isVisible());

    tapAnswer(wrongText());
    EXPECT_EQ(countSentTo("/jawaban/"), 1) << "a second tap changes nothing";
    reply("/jawaban/", R"({"action":"wait"})");
    EXPECT_EQ(screen->round(), 0) << "a live round waits for the channel";
    settleLive();
    EXPECT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
}

TEST_F(PlayStateTest, TheLastRoundCountsDoubleAndIsAnnouncedOnTwoLines) {
    open(true, true);
    std::vector<std::string> titles;
    for (int r = 0; r < 5; ++r) {
        openRound();
        titles.push_back(screen->roundLabel()->getString());
        tapAnswer(wrongText());
        settleLive();
        ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == r + 1; }, 2.0));
    }
    openRound();
    titles.push_back(screen->roundLabel()->getString());
    EXPECT_EQ(titles, (std::vector<std::string>{"RONDE 1", "RONDE 2", "RONDE 3", "RONDE 4",
                                                "RONDE 5", "RONDE TERAKHIR\n2X BONUS"}));
    advance(0.1);
    const float left = screen->timeLeft();
    tapAnswer(rightText());
    EXPECT_EQ(screen->playerScore(), static_cast<int>(4.0f * left));
    EXPECT_EQ(screen->playerScore(), 39);
    opponentAnswers(rightText(), 2.5);
    EXPECT_EQ(screen->opponentScore(), 30);
}

TEST_F(PlayStateTest, ATapWhileTheAnswersFadeInDoesNotCount) {
    open(true, true);
    ASSERT_TRUE(support::advanceUntil(
        [&] { return buttonWith(rightText()) && buttonWith(rightText())->isVisible(); }, 6.0));
    ASSERT_FALSE(screen->answersOpen());
    tapAnswer(rightText());
    EXPECT_EQ(screen->playerScore(), 0);
    EXPECT_EQ(countSentTo("/jawaban/"), 0);
    EXPECT_EQ(channel->count("message"), 0);
    openRound();
    tapAnswer(rightText());
    EXPECT_EQ(countSentTo("/jawaban/"), 1);
}

TEST_F(PlayStateTest, TheOpponentsLiveAnswerIsScoredAtOnceAndMarkedOnceThePlayerAnswered) {
    open(true, false);
    openRound();
    opponentAnswers(rightText(), 2.5, /*isHost=*/true);
    EXPECT_EQ(screen->opponentScore(), 15);
    EXPECT_EQ(effectCount("sfx/Jawaban_benar_lawan.mp3"), 1);
    EXPECT_FALSE(screen->opponentMarker()->isVisible());
    EXPECT_LT(std::abs(screen->opponentBar()->percentage() - 15.0f / 140 * 100), 0.01f);

    opponentAnswers(wrongText(), 1.0, true);
    EXPECT_EQ(screen->opponentScore(), 15) << "a resend of the round is ignored";
    opponentAnswers(rightText(), 1.0, false);
    EXPECT_EQ(screen->opponentScore(), 15) << "the player's own answer coming back";

    tapAnswer(wrongText());
    EXPECT_TRUE(screen->opponentMarker()->isVisible());
    EXPECT_EQ(buttonWith(wrongText())->getColor(), screen->_wrongColor);
    EXPECT_EQ(buttonWith(rightText())->getColor(), screen->_correctColor);
    EXPECT_EQ(device.vibrations, std::vector<float>{0.8f});
    const float stoppedAt = screen->timeLeft();
    advance(0.5);
    EXPECT_FLOAT_EQ(screen->timeLeft(), stoppedAt) << "both answers known: the timer stops";
}

TEST_F(PlayStateTest, AnOpponentAnswerWaitsForItsButtonsButNotPastItsRound) {
    open(true, true);
    openRound();
    tapAnswer(rightText());
    settleLive();
    // The round has moved on (0.5 s later) but its buttons come only with the next question.
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
    opponentAnswers("Jawaban q1-0", 3.0);
    EXPECT_EQ(screen->opponentScore(), 0);
    openRound();
    EXPECT_EQ(screen->opponentScore(), 14) << "matched once round 1 shows its answers";

    tapAnswer(wrongText());
    settleLive();
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 2; }, 1.0));
    opponentAnswers("Jawaban q1-0", 3.0);
    openRound();
    EXPECT_EQ(screen->opponentScore(), 14) << "an answer on none of the round's buttons";
    tapAnswer(wrongText());
    settleLive();
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 3; }, 1.0));
    openRound();
    EXPECT_EQ(screen->opponentScore(), 14) << "dropped once its round is over";
}

TEST_F(PlayStateTest, TheGuestSeesTheHostsStoredAnswerAtTheHostsTime) {
    world->_questionIds = {"q5", "q4", "q3", "q2", "q1", "q0"};
    world->_opponentAnswers = {"q5-0", "-", "q3-0"};
    world->_opponentTimes = {2.0f, 0.0f, 4.0f};
    open(false, false);
    openRound();
    EXPECT_EQ(screen->question().id, "q5");
    advance(1.9);
    EXPECT_EQ(screen->opponentScore(), 0);
    EXPECT_GT(screen->timeLeft(), 7.9f) << "the guest's timer runs on";
    advance(0.15);
    EXPECT_EQ(screen->opponentScore(), 16);
    tapAnswer(rightText());
    EXPECT_TRUE(screen->opponentMarker()->isVisible());
    auto report = sentTo("/jawaban/");
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->url.find("/api/realtime/false/game/1101/player/1001/side/b/indexsoal/0/"
                               "jawaban/q5-0"),
              std::string::npos);
    reply("/jawaban/", R"({"action":"continue_game"})");
    EXPECT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));

    // Round 2: the host gave no answer; round 4 is past the stored record: "-" at 10 s.
    openRound();
    tapAnswer(wrongText());
    reply("/jawaban/", R"({"action":"continue_game"})");
    advance(0.1);
    EXPECT_EQ(screen->round(), 1) << "the host's answer is still to come";
    EXPECT_TRUE(support::advanceUntil([&] { return screen->round() == 2; }, 11.0));
    EXPECT_EQ(screen->opponentScore(), 16);
    EXPECT_EQ(effectCount("sfx/Jawaban_salah_lawan.mp3"), 1);
}

TEST_F(PlayStateTest, TheAsynchronousHostStopsItsTimerAtTheTapAndItsOpponentNeverScores) {
    open(false, true);
    openRound();
    auto start = sentTo("/start_sync_time");
    EXPECT_EQ(start->url,
              world->getServerAddress("/api/game/1101/player/1001/side/a/start_sync_time"));
    advance(1.0);
    tapAnswer(rightText());
    const float stoppedAt = screen->timeLeft();
    advance(1.0);
    EXPECT_FLOAT_EQ(screen->timeLeft(), stoppedAt);
    reply("/jawaban/", R"({"action":"continue_game"})");
    EXPECT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
    EXPECT_EQ(screen->opponentScore(), 0);
    EXPECT_FLOAT_EQ(screen->opponentBar()->percentage(), 0.0f);
}

TEST_F(PlayStateTest, TimeRunningOutReportsNoAnswerAndTicksOnce) {
    open(false, true);
    openRound();
    advance(10.2);
    auto report = sentTo("/jawaban/");
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->url.find("/indexsoal/0/jawaban/-"), std::string::npos);
    EXPECT_EQ(buttonWith(rightText())->getColor(), screen->_correctColor);
    EXPECT_EQ(effectCount("sfx/Detik_fade.mp3"), 1);
    tapAnswer(rightText());
    EXPECT_EQ(countSentTo("/jawaban/"), 1) << "a tap after the time ran out";
    reply("/jawaban/", R"({"action":"continue_game"})");
    EXPECT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
}

TEST_F(PlayStateTest, TheAsynchronousSaveStoresTheResultAndOpensTheResultScreen) {
    open(false, true);
    skipToRound(6);
    auto save = sentTo("/save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->url, world->getServerAddress("/api/nonrt/game/1101/player/1001/side/a/save"));
    reply("/save", R"({"h2hScore":"2-1","total_xp_a":"512","total_xp_b":"90",)"
                   R"("player_a_pangkat":"Cendekia","player_b_pangkat":"Pemula"})");
    frame();
    EXPECT_TRUE(shows(Route::Result));
    EXPECT_EQ(world->_headToHeadScore, "2-1");
    EXPECT_EQ(world->_totalXp, 512);
    EXPECT_EQ(world->_userPangkat, "Cendekia");
    EXPECT_EQ(world->_playerPoints, 0);
}

TEST_F(PlayStateTest, ASaveReplyWithoutHeadToHeadShowsNoneWon) {
    open(false, true);
    skipToRound(6);
    reply("/save", R"({"total_xp_a":"7"})");
    frame();
    EXPECT_TRUE(shows(Route::Result));
    EXPECT_EQ(world->_headToHeadScore, "0-0");
}

TEST_F(PlayStateTest, TheLiveSaveWaitsForTheChannelsResult) {
    open(true, true);
    skipToRound(6);
    EXPECT_EQ(SocketIOHelper::getInstance()->_expectedAction, "game_saved");
    ASSERT_NE(sentTo("/api/rt/game/1101/player/1001/side/a/save"), nullptr);
    reply("/save", R"({"success":true})");
    EXPECT_FALSE(shows(Route::Result));
    channel->message(R"({"action":"game_saved","h2hScore":"0-1","total_xp_a":"300"})");
    frame();
    EXPECT_TRUE(shows(Route::Result));
    EXPECT_EQ(world->_totalXp, 300);
}

// A refused report, round start or save ends the match: back to the main menu.
TEST_F(PlayStateTest, RefusalsEndTheMatch) {
    struct Case {
        bool live;
        const char* step;
    };
    for (const Case& c : {Case{true, "/jawaban/"}, Case{false, "/start_sync_time"},
                          Case{false, "/jawaban/"}, Case{false, "/save"}, Case{true, "/save"}}) {
        SCOPED_TRACE(std::string(c.live ? "live " : "async ") + c.step);
        open(c.live, true);
        if (std::string(c.step) == "/start_sync_time") {
            ASSERT_TRUE(support::advanceUntil([&] { return sentTo(c.step) != nullptr; }, 6.0));
        } else {
            if (std::string(c.step) == "/save") {
                skipToRound(6);
            } else {
                openRound();
                tapAnswer(rightText());
            }
        }
        reply(c.step, R"({"error":"rounds must be answered in order"})", 409);
        frame();
        EXPECT_TRUE(shows(Route::MainMenu));
        http.sent.clear();
    }
}

TEST_F(PlayStateTest, FewerThanSixQuestionsEndTheMatchAtOnce) {
    world->parseSoal(matchtest::questionSet(5));
    open(true, true);
    frame();
    EXPECT_TRUE(shows(Route::MainMenu));
    EXPECT_EQ(SocketIOHelper::getInstance()->_client, nullptr) << "the channel is closed";
}

TEST_F(PlayStateTest, AQuestionWithFewerThanFourAnswersHidesTheUnusedButtons) {
    std::string set = matchtest::questionSet(6);
    const std::string two = R"({"_id":"q0","text":"Dua","img":"","answers":[)"
                            R"({"_id":"a","text":"Ya","correct":true},)"
                            R"({"_id":"b","text":"Tidak","correct":false}]})";
    set.replace(1, matchtest::question("q0").size(), two);
    world->parseSoal(set);
    open(true, true);
    openRound();
    int shown = 0;
    for (auto* button : screen->answerButtons()) {
        shown += button->isVisible();
    }
    EXPECT_EQ(shown, 2);
}

TEST_F(PlayStateTest, AQuestionPictureComesFromTheTextureCacheUnderItsAddress) {
    world->parseSoal(matchtest::questionSet(6, "planet.png"));
    const std::string key = world->getImagePath() + "planet.png";
    engine::Image image(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255));
    engine::TextureCache::getInstance()->addImage(std::move(image), key);
    open(true, true);
    openRound();
    ASSERT_EQ(screen->pictureClip()->getChildrenCount(), 1u);
    auto* picture = dynamic_cast<engine::Sprite*>(screen->pictureClip()->getChildren().front());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getTexture(), engine::TextureCache::getInstance()->getTextureForKey(key));
    EXPECT_TRUE(screen->pictureFrame()->isVisible());
    // With a picture the answers stand in the picture layout's places.
    EXPECT_FLOAT_EQ(screen->answerButtons()[0]->getContentSize().width, 256.0f);
}

TEST_F(PlayStateTest, TextFittingTriesOneLineThenHalvesThenThirds) {
    open(true, true);
    const float base = world->_fontBaseSize;
    EXPECT_FLOAT_EQ(screen->getSoalFontSize("Planet", 1000.0f), 42.0f / base);
    EXPECT_FLOAT_EQ(screen->getSoalFontSize("Planetplanetplanet", 1.0f), 18.0f / base);
    EXPECT_FLOAT_EQ(screen->getJawabanFontSize("Mars", 1.0f), 12.0f / base);
    const float one = screen->getMaxLabelWidth({"ab"}, 1, 1.0f);
    EXPECT_FLOAT_EQ(screen->getMaxLabelWidth({"x", "ab", "x"}, 1, 2.0f), 2.0f * one);
    EXPECT_FLOAT_EQ(screen->getMaxLabelWidth({}, 2, 1.0f), 0.0f);
    // Two words fit on two lines where one line is too wide.
    const float pair = screen->getMaxLabelWidth({"Sabuk", "Asteroid"}, 2, 24.0f / base);
    const float single = screen->getMaxLabelWidth({"Sabuk", "Asteroid"}, 1, 42.0f / base);
    EXPECT_FLOAT_EQ(screen->getSoalFontSize("Sabuk Asteroid", single + 1.0f), 42.0f / base);
    EXPECT_LT(screen->getSoalFontSize("Sabuk Asteroid", pair - 40.0f), 42.0f / base);
}

} // namespace

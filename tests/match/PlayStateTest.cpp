/*
 * Plays whole matches on the play screen against a recorded HTTP service, socket channel and
 * device, and checks scoring, round changes, saving and the ways a match ends. A test prepares the
 * world first, then calls open, since the questions and the opponent's stored record have to be in
 * place when the screen is built. A round then runs through openRound, a tap, and a settlement,
 * which comes over the channel in a live match and as the reply to the answer report in an
 * asynchronous one. The expected scores follow one rule: two points for each second left of ten,
 * four in the last round, with the fraction cut off.
 */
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

// Keeps the recording device and the current screen for the helpers. The helpers read the screen
// pointer without checking it, so open has to come before them.
class PlayStateTest : public matchtest::MatchScreenTest {
protected:
    void SetUp() override {
        // The base set-up runs first, and the device and questions are put on top of it. Six
        // questions are what a full match needs; tests that want another set parse it again before
        // open.
        MatchScreenTest::SetUp();
        probe(Route::Result);
        platform::services().device = &device;
        world->_gameId = "1101";
        world->parseSoal(matchtest::questionSet(6));
    }
    void TearDown() override {
        // The device is a member of this fixture, so the services must let go of its address
        // before the fixture is destroyed.
        platform::services().device = nullptr;
        MatchScreenTest::TearDown();
    }

    // Builds the screen for one of four set-ups: live or asynchronous, as side A (the host) or
    // side B (the guest). It can be called again within a test, and then points the helpers at the
    // new screen.
    PlayState* open(bool live, bool sideA) {
        world->_isRealtime = live;
        world->_isSideA = sideA;
        if (live) {
            // A live match needs its channel before the screen exists. It is set up on each live
            // open because a play screen that goes away closes the channel.
            SocketIOHelper::getInstance()->init(world->getServerAddress("/1101"));
        }
        navigation::replace(Route::Play);
        frame();
        // The screen is looked up after a frame has run, once the route change has taken effect.
        screen = support::findNode<PlayState>();
        return screen;
    }
    // Runs until the round's answers open (live: 0.1 s after "startSyncTime"; asynchronous: on
    // the start reply, which this answers).
    void openRound() {
        // A failed ASSERT in a void helper leaves the helper but not the test, so the lines after
        // a failed openRound still run and may report failures of their own.
        ASSERT_TRUE(support::advanceUntil(
            [&] {
                if (!world->_isRealtime) {
                    // The predicate is called again and again while time advances, so a start
                    // request is answered as soon as it shows up. One without a completion is left
                    // alone, which keeps a request from being answered twice.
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
    // Picks the first answer not marked correct, so the same question gives the same wrong answer
    // on each call.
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
        // The touch goes to the button's place on screen instead of to its handler, so a button
        // that takes no touch really ignores it. That is what the tests of early and late taps
        // rely on.
        support::tapAt(support::centreOf(button));
    }
    // The server settles the live round.
    void settleLive() {
        // This settlement names no round, so it counts for the round being played. Tests about
        // repeated settlements send their own message with a "round" member.
        channel->message(R"({"action":"continue_game"})");
        frame();
    }
    // Relays an answer without a round number, so the screen can place it only by its text and the
    // time it arrives. isHost tells whose answer it is: the default suits a player on side A,
    // while a player on side B must pass true, or the message is taken for the player's own.
    void opponentAnswers(const std::string& text, double seconds, bool isHost = false) {
        channel->message(R"({"action":"sync_jawaban","jawaban":")" + text + R"(","time":)" +
                         std::to_string(seconds) + R"(,"isHost":)" + (isHost ? "true" : "false") +
                         "}");
        frame();
    }
    // A relayed answer naming its round, as the development server sends it.
    void opponentAnswersIn(int round, const std::string& text, double seconds) {
        channel->message(R"({"action":"sync_jawaban","jawaban":")" + text + R"(","time":)" +
                         std::to_string(seconds) + R"(,"isHost":)" +
                         (world->_isSideA ? "false" : "true") + R"(,"round":)" +
                         std::to_string(round) + "}");
        frame();
    }
    // What the player sees of answer button i: shown at full opacity, untinted, its text fully
    // drawn.
    bool looksLive(std::size_t i) {
        auto* button = screen->answerButtons()[i];
        auto* label = screen->answerLabels()[i];
        return support::isShown(button) && button->getOpacity() == 255 &&
               button->getColor() == engine::Color3B{255, 255, 255} && label->getOpacity() == 255;
    }
    // Plays on with wrong answers until the given round, so the player's score does not grow. Six
    // rounds numbered from 0 make round 6 the state after the last one, in which the result is
    // saved. In an asynchronous match this suits the host, whose round ends on the reply alone.
    void skipToRound(int round) {
        while (screen->round() < round) {
            openRound();
            tapAnswer(wrongText());
            if (world->_isRealtime) {
                settleLive();
            } else {
                reply("/jawaban/", R"({"action":"continue_game"})");
            }
            // Read after the settlement, which works because the screen moves on only about half a
            // second later. The assertion below also leaves the loop if a round gets stuck.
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
    // Five rounds of at most 20 points and a last one of at most 40 make 140, the full length of
    // the score bars.
    EXPECT_EQ(screen->maxScore(), 140);
    openRound();
    EXPECT_EQ(channel->count("startSyncTime"), 1);
    EXPECT_EQ(channel->emitted.back().second, R"({"side":"a","gameId":"1101","round":0})");
    EXPECT_EQ(screen->roundLabel()->getString(), "RONDE 1");

    // 10 - 2.7 leaves 7.3 s, and 2 * 7.3 = 14.6 is cut to 14. The time left is read before the
    // tap, so that the score is compared with the value it was made from.
    advance(2.7);
    const float left = screen->timeLeft();
    tapAnswer(rightText());
    EXPECT_EQ(screen->playerScore(), static_cast<int>(2.0f * left));
    EXPECT_EQ(screen->playerScore(), 14);
    EXPECT_EQ(effectCount("sfx/Jawaban_benar.mp3"), 1);
    const auto& sync = channel->emitted.back();
    EXPECT_EQ(sync.first, "message");
    EXPECT_NE(sync.second.find(R"("jawaban":")" + rightText() + R"(")"), std::string::npos);
    EXPECT_NE(sync.second.find(R"("isHost":true,"round":0)"), std::string::npos);
    auto report = sentTo("/indexsoal/0/jawaban/");
    ASSERT_NE(report, nullptr);
    // The report to the server names the answer by its id, q0-0, while the channel message above
    // carries its text.
    EXPECT_EQ(report->url,
              world->getServerAddress("/api/realtime/true/game/1101/player/1001/side/a/"
                                      "indexsoal/0/jawaban/q0-0"));
    // The screen now waits for the settlement on the channel, which is why the "wait" reply
    // further down does not move the round.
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
    // 9.9 s left at four points a second is 39.6, cut to 39. The opponent's 2.5 s leave 7.5 s,
    // which gives 30.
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
    // Stops in the stretch where the buttons can already be seen but the round is not open. The
    // next assertion makes sure that the tap really falls into it.
    ASSERT_TRUE(support::advanceUntil(
        [&] { return buttonWith(rightText()) && buttonWith(rightText())->isVisible(); }, 6.0));
    ASSERT_FALSE(screen->answersOpen());
    EXPECT_FALSE(buttonWith(rightText())->isEnabled()) << "it says it takes no touch yet";
    tapAnswer(rightText());
    EXPECT_EQ(screen->playerScore(), 0);
    EXPECT_EQ(countSentTo("/jawaban/"), 0);
    EXPECT_EQ(channel->count("message"), 0);
    // The early tap must not use up the round's one answer: after the opening, the same button
    // still works and sends the first report.
    openRound();
    EXPECT_TRUE(buttonWith(rightText())->isEnabled());
    tapAnswer(rightText());
    EXPECT_EQ(countSentTo("/jawaban/"), 1);
}

TEST_F(PlayStateTest, TheOpponentsLiveAnswerIsScoredAtOnceAndMarkedOnceThePlayerAnswered) {
    // The player is the guest here, so the opponent's messages carry isHost true.
    open(true, false);
    openRound();
    opponentAnswers(rightText(), 2.5, /*isHost=*/true);
    // 7.5 s left at two points a second make 15. The bar shows that as a share of the maximum, 15
    // / 140, or about 10.7 percent.
    EXPECT_EQ(screen->opponentScore(), 15);
    EXPECT_EQ(effectCount("sfx/Jawaban_benar_lawan.mp3"), 1);
    // The score shows at once, but the marker stays hidden until the player has answered, as it
    // would give away which button the opponent chose.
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
    // The device vibrates once, for the player's own wrong answer; the opponent's answers add
    // nothing to the record.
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
    // Round 1 has begun, but no button carries this text yet. The answer has to be held back,
    // neither scored against the old buttons nor thrown away.
    opponentAnswers("Jawaban q1-0", 3.0);
    EXPECT_EQ(screen->opponentScore(), 0);
    openRound();
    // The score uses the 3.0 s in the message and not the moment of matching: 2 * 7 = 14.
    EXPECT_EQ(screen->opponentScore(), 14) << "matched once round 1 shows its answers";

    tapAnswer(wrongText());
    settleLive();
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 2; }, 1.0));
    // A round 1 text sent in round 2 matches none of the buttons. It is held until the round ends
    // and then dropped, so round 3 still shows 14.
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
    // The ids are in reverse order to show that the match follows this list and not the order of
    // the parsed set. The stored answers and times belong to the rounds by position, and "-"
    // stands for no answer.
    world->_questionIds = {"q5", "q4", "q3", "q2", "q1", "q0"};
    world->_opponentAnswers = {"q5-0", "-", "q3-0"};
    world->_opponentTimes = {2.0f, 0.0f, 4.0f};
    open(false, false);
    openRound();
    EXPECT_EQ(screen->question().id, "q5");
    // 1.9 s stops just short of the host's 2.0 s, and the 0.15 s further down goes just past it.
    advance(1.9);
    EXPECT_EQ(screen->opponentScore(), 0);
    EXPECT_GT(screen->timeLeft(), 7.9f) << "the guest's timer runs on";
    advance(0.15);
    // 2 * (10 - 2.0) = 16 comes from the stored time. Taken from the clock at about 2.05 s, it
    // would be 15.9 and be cut to 15.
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
    // The record holds 0.0 s beside the "-", yet the missing answer does not count as given at
    // once: the guest's round stays open although its own report is already settled.
    advance(0.1);
    EXPECT_EQ(screen->round(), 1) << "the host's answer is still to come";
    // The limit is longer than a whole ten-second clock, as the round ends only when the host's
    // time is up. The missing answer then gives no points and plays the wrong-answer sound.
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
    // Part of the clock is used before the tap, so a timer that stops can be told from one that
    // never started or was set back.
    advance(1.0);
    tapAnswer(rightText());
    const float stoppedAt = screen->timeLeft();
    advance(1.0);
    // No opponent's answer is awaited here, so the tap alone stops the clock. In a live match it
    // runs on until both answers are known.
    EXPECT_FLOAT_EQ(screen->timeLeft(), stoppedAt);
    reply("/jawaban/", R"({"action":"continue_game"})");
    EXPECT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
    EXPECT_EQ(screen->opponentScore(), 0);
    EXPECT_FLOAT_EQ(screen->opponentBar()->percentage(), 0.0f);
}

TEST_F(PlayStateTest, TimeRunningOutReportsNoAnswerAndTicksOnce) {
    open(false, true);
    openRound();
    // Goes just past the ten seconds, so the screen closes the round itself and reports "-" in
    // place of an answer id.
    advance(10.2);
    auto report = sentTo("/jawaban/");
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->url.find("/indexsoal/0/jawaban/-"), std::string::npos);
    // The right answer is coloured even though the player chose none.
    EXPECT_EQ(buttonWith(rightText())->getColor(), screen->_correctColor);
    EXPECT_EQ(effectCount("sfx/Detik_fade.mp3"), 1);
    tapAnswer(rightText());
    EXPECT_EQ(countSentTo("/jawaban/"), 1) << "a tap after the time ran out";
    reply("/jawaban/", R"({"action":"continue_game"})");
    EXPECT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
}

TEST_F(PlayStateTest, TheAsynchronousSaveStoresTheResultAndOpensTheResultScreen) {
    open(false, true);
    // Leaving the sixth round is what sends the save; nothing else has to be triggered.
    skipToRound(6);
    auto save = sentTo("/save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->url, world->getServerAddress("/api/nonrt/game/1101/player/1001/side/a/save"));
    // The totals arrive as strings and for both sides. The player is on side A, so 512 and
    // "Cendekia" must be taken and side B's values left.
    reply("/save", R"({"h2hScore":"2-1","total_xp_a":"512","total_xp_b":"90",)"
                   R"("player_a_pangkat":"Cendekia","player_b_pangkat":"Pemula"})");
    frame();
    EXPECT_TRUE(shows(Route::Result));
    EXPECT_EQ(world->_headToHeadScore, "2-1");
    EXPECT_EQ(world->_totalXp, 512);
    EXPECT_EQ(world->_userPangkat, "Cendekia");
    // All six rounds were answered wrongly by skipToRound, so the points handed to the result
    // screen are 0.
    EXPECT_EQ(world->_playerPoints, 0);
}

TEST_F(PlayStateTest, ASaveReplyWithoutHeadToHeadShowsNoneWon) {
    open(false, true);
    skipToRound(6);
    // The reply has no "h2hScore", which must become "0-0" instead of an empty text or the end of
    // the match.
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
    // In a live match the HTTP reply only confirms the save. The result itself comes with
    // "game_saved" on the channel, and the screen stays until then.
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
            // openRound would answer the start request with success, so this case waits for the
            // request itself and leaves it open for the refusal.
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
        // Without this, sentTo could find a request of an earlier case and answer that one instead
        // of waiting for the new one.
        http.sent.clear();
    }
}

TEST_F(PlayStateTest, FewerThanSixQuestionsEndTheMatchAtOnce) {
    // One question short of the six rounds. The match ends before any round opens, and the channel
    // opened for it is closed as well.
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
    // The set is the text of a JSON array. Position 1 lies just after the opening bracket, so the
    // first question is exchanged in place and the comma after it stays.
    set.replace(1, matchtest::question("q0").size(), two);
    world->parseSoal(set);
    open(true, true);
    openRound();
    int shown = 0;
    // All buttons still exist; the unused ones are only invisible, so visible ones are counted and
    // not the size of the list.
    for (auto* button : screen->answerButtons()) {
        shown += button->isVisible();
    }
    EXPECT_EQ(shown, 2);
}

TEST_F(PlayStateTest, AQuestionPictureComesFromTheTextureCacheUnderItsAddress) {
    world->parseSoal(matchtest::questionSet(6, "planet.png"));
    // The cache key is the image path followed by the file name. The picture is put there before
    // the screen opens, so the question can show it from the cache.
    const std::string key = world->getImagePath() + "planet.png";
    // 8 * 8 pixels of four bytes each, all 255: a plain opaque white picture.
    engine::Image image(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255));
    engine::TextureCache::getInstance()->addImage(std::move(image), key);
    open(true, true);
    openRound();
    // This must hold before front() is called below, which is undefined on an empty list.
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
    // Sizes are returned as a scale of the base font size. With plenty of room the question gets
    // 42, its largest; with a width of 1 nothing fits, and the size stops at 18 for questions and
    // 12 for answers.
    EXPECT_FLOAT_EQ(screen->getSoalFontSize("Planet", 1000.0f), 42.0f / base);
    EXPECT_FLOAT_EQ(screen->getSoalFontSize("Planetplanetplanet", 1.0f), 18.0f / base);
    EXPECT_FLOAT_EQ(screen->getJawabanFontSize("Mars", 1.0f), 12.0f / base);
    const float one = screen->getMaxLabelWidth({"ab"}, 1, 1.0f);
    // The widest entry decides, not the sum: "x", "ab", "x" at scale 2.0 measures twice what "ab"
    // alone does at 1.0. An empty list measures 0.
    EXPECT_FLOAT_EQ(screen->getMaxLabelWidth({"x", "ab", "x"}, 1, 2.0f), 2.0f * one);
    EXPECT_FLOAT_EQ(screen->getMaxLabelWidth({}, 2, 1.0f), 0.0f);
    // Two words fit on two lines where one line is too wide.
    const float pair = screen->getMaxLabelWidth({"Sabuk", "Asteroid"}, 2, 24.0f / base);
    const float single = screen->getMaxLabelWidth({"Sabuk", "Asteroid"}, 1, 42.0f / base);
    // One unit more than the width measured at size 42 is enough to keep that size, while 40 units
    // less than the width measured at 24 forces a smaller one.
    EXPECT_FLOAT_EQ(screen->getSoalFontSize("Sabuk Asteroid", single + 1.0f), 42.0f / base);
    EXPECT_LT(screen->getSoalFontSize("Sabuk Asteroid", pair - 40.0f), 42.0f / base);
}

// Each round, the buttons look disabled while they fade in and until the
// clock runs, and a tap at the first frame they look live counts.
TEST_F(PlayStateTest, ATapAtTheFirstFrameTheButtonsLookLiveCountsInEveryRound) {
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "asynchronous host");
        open(live, true);
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // The request record grows over the rounds, so the counts from the start of the round
            // are kept and later ones are compared with them.
            const int reports = countSentTo("/jawaban/");
            int waitingFrames = 0;
            bool tapped = false;
            const int starts = countSentTo("/start_sync_time");
            int startSentAt = -1;
            for (int frames = 0; frames < 8 * 60 && !tapped; ++frames) {
                // The asynchronous start's reply comes some frames after the request, a number
                // of its own each round.
                if (!live && startSentAt < 0 && countSentTo("/start_sync_time") > starts) {
                    startSentAt = frames;
                }
                // Round 0 gets its reply 3 frames after the request, round 5 only after 38. The
                // opening therefore cannot depend on a fixed delay. The frame counter passes each
                // value once, so the reply is sent once.
                if (!live && startSentAt >= 0 && frames == startSentAt + 3 + 7 * round) {
                    http.answer(sentTo("/start_sync_time"), 200, R"({"success":true})");
                }
                // The round's own buttons, once its question is set (the last round's fade out).
                auto* button = screen->question().id == "q" + std::to_string(round)
                                   ? buttonWith(rightText())
                                   : nullptr;
                if (!button) {
                    frame();
                    continue;
                }
                const auto index =
                    static_cast<std::size_t>(std::find(screen->answerButtons().begin(),
                                                       screen->answerButtons().end(), button) -
                                             screen->answerButtons().begin());
                // The button is partly visible but does not look live: it must then be both
                // disabled and tinted, so that its look and its behaviour agree.
                if (support::isShown(button) && button->getOpacity() > 0 && !looksLive(index)) {
                    ++waitingFrames;
                    EXPECT_FALSE(button->isEnabled()) << "it does not look live, so it is not";
                    EXPECT_NE(button->getColor(), (engine::Color3B{255, 255, 255}));
                }
                if (looksLive(index)) {
                    // No frame runs between the look and the tap, so this is the earliest moment
                    // at which a player could answer. The clock must have lost no more than 0.1 s
                    // by then.
                    const float left = screen->timeLeft();
                    tapAnswer(rightText());
                    tapped = true;
                    EXPECT_EQ(countSentTo("/jawaban/"), reports + 1) << "the tap counts";
                    EXPECT_GE(left, 9.9f);
                    if (live) {
                        // The live pass comes first and the channel's count runs through the
                        // match, so after round 0 there is one message and after round 5 there are
                        // six.
                        EXPECT_EQ(channel->count("message"), round + 1);
                    }
                    break;
                }
                frame();
            }
            // If the frames run out without a tap, this ends the test and shows the state that the
            // screen got stuck in.
            ASSERT_TRUE(tapped) << "the buttons never looked live: open " << screen->answersOpen()
                                << " q " << screen->question().id << " round " << screen->round();
            EXPECT_GT(waitingFrames, 20) << "they fade in as not yet live";
            if (live) {
                reply("/jawaban/", R"({"action":"wait"})");
                settleLive();
            } else {
                reply("/jawaban/", R"({"action":"continue_game"})");
            }
            ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == round + 1; }, 2.0));
        }
        // At least 9.9 s were left each time: 19.8 is cut to 19 in five rounds and 39.6 to 39 in
        // the last, 134 in all.
        EXPECT_GE(screen->playerScore(), 5 * 19 + 39)
            << "six answers with (nearly) the whole time left";
        http.sent.clear();
    }
}

// A stale round-0 answer sent again in round 1 does not take round 1's place.
TEST_F(PlayStateTest, AStaleAnswerSentAgainInALaterRoundDoesNotTakeItsPlace) {
    open(true, true);
    openRound();
    opponentAnswersIn(0, "Jawaban q0-0", 3.0);
    EXPECT_EQ(screen->opponentScore(), 14);
    tapAnswer(rightText());
    settleLive();
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
    openRound();
    // The message names round 0, which has its answer already, so it is ignored whole. If it took
    // round 1's place, the real answer below would be dropped as a resend and the score would stay
    // at 14 instead of reaching 28.
    opponentAnswersIn(0, "Jawaban q0-0", 3.0);
    EXPECT_EQ(screen->opponentScore(), 14) << "the resend of round 0 counts nothing";
    EXPECT_FALSE(screen->opponentMarker()->isVisible());
    opponentAnswersIn(1, "Jawaban q1-0", 3.0);
    EXPECT_EQ(screen->opponentScore(), 28) << "round 1's own answer counts";
}

// An answer for the next round that comes before this device opens it is kept until
// that round opens, and matched only against that round's buttons.
TEST_F(PlayStateTest, AnAnswerForTheNextRoundWaitsForItsRoundsButtons) {
    open(true, true);
    openRound();
    tapAnswer(wrongText());
    // A wrong answer for round 0, so the opponent's score stays 0 and any points seen later must
    // come from round 1.
    opponentAnswersIn(0, "Jawaban q0-2", 1.0);
    // The opponent is quicker: its round-1 answer arrives before this device's "continue_game".
    opponentAnswersIn(1, "Jawaban q1-0", 2.0);
    EXPECT_EQ(screen->opponentScore(), 0) << "not scored before its round opens";
    EXPECT_NE(screen->getButtonWithTitle("Jawaban q0-2"), nullptr);
    settleLive();
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
    EXPECT_EQ(screen->opponentScore(), 0);
    openRound();
    // The time sent with the answer counts, not the wait for the round: 2 * (10 - 2.0) = 16.
    EXPECT_EQ(screen->opponentScore(), 16) << "scored when round 1 opens";
    tapAnswer(rightText());
    EXPECT_TRUE(screen->opponentMarker()->isVisible());
    EXPECT_EQ(buttonWith("Jawaban q1-0")->getColor(), screen->_correctColor);
    // Marked on round 1's button of that text: both chose the right one.
    EXPECT_FLOAT_EQ(
        screen->opponentMarker()->getPositionY(),
        screen
            ->convertToNodeSpace(buttonWith(rightText())
                                     ->getParent()
                                     ->convertToWorldSpace(buttonWith(rightText())->getPosition()))
            .y);
}

// An answer that comes after its round was left still counts, for its own question.
TEST_F(PlayStateTest, AnAnswerThatComesAfterItsRoundWasLeftStillCounts) {
    open(true, true);
    openRound();
    tapAnswer(rightText());
    settleLive();
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
    // Round 0 is over, but the message names it, so it is scored against that round's question: 2
    // * 9 = 18. There is no button left to put a marker on.
    opponentAnswersIn(0, "Jawaban q0-0", 1.0);
    EXPECT_EQ(screen->opponentScore(), 18);
    EXPECT_FALSE(screen->opponentMarker()->isVisible()) << "round 0's buttons are gone";
    // The last round counts double, also when its answer comes after the last settlement.
    skipToRound(5);
    openRound();
    tapAnswer(wrongText());
    settleLive();
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 6; }, 1.0));
    // The round counter already stands at 6, yet the answer belongs to round 5 and gets the double
    // rate: 4 * 9.5 = 38.
    opponentAnswersIn(5, "Jawaban q5-0", 0.5);
    EXPECT_EQ(screen->opponentScore(), 18 + 38);
    channel->message(R"({"action":"game_saved","h2hScore":"0-1","total_xp_a":"300"})");
    frame();
    // The late points have to reach the world too: 18 + 38 = 56 is handed over when the match is
    // saved.
    EXPECT_EQ(world->_opponentPoints, 56);
}

// A "continue_game" of a round already left (sent again) does not settle the round played.
TEST_F(PlayStateTest, ASettlementOfARoundAlreadyLeftDoesNotSettleThisOne) {
    open(true, true);
    openRound();
    tapAnswer(rightText());
    channel->message(R"({"action":"continue_game","round":0})");
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
    openRound();
    tapAnswer(rightText());
    channel->message(R"({"action":"continue_game","round":0})");
    // A settled round is left after about half a second, so a full second is long enough to show
    // that the repeated message had no effect.
    advance(1.0);
    EXPECT_EQ(screen->round(), 1);
    EXPECT_EQ(SocketIOHelper::getInstance()->_expectedAction, "continue_game") << "waits on";
    channel->message(R"({"action":"continue_game","round":1})");
    EXPECT_TRUE(support::advanceUntil([&] { return screen->round() == 2; }, 1.0));
}

// The guest's replay timer goes with its round. The host took 12 s (an older server's
// record) and the guest ran out of time: round 1 opens, the stale timer does nothing there, and
// round 1 is reported.
TEST_F(PlayStateTest, TheGuestsReplayTimerGoesWithItsRound) {
    world->_questionIds = {"q0", "q1", "q2", "q3", "q4", "q5"};
    world->_opponentAnswers = {"q0-0", "q1-0", "q2-0", "q3-0", "q4-0", "q5-0"};
    // 12 s lies beyond the ten-second clock, so in round 0 the host's answer is still due when the
    // guest's time is up. The 9 s of round 1 leave room to see whether the old timer fires there.
    world->_opponentTimes = {12.0f, 9.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    open(false, false);
    openRound();
    advance(10.2);
    ASSERT_NE(sentTo("/indexsoal/0/jawaban/-"), nullptr);
    reply("/jawaban/", R"({"action":"continue_game"})");
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
    // The formula would give 2 * (10 - 12) = -4, but the score does not fall below 0.
    EXPECT_EQ(screen->opponentScore(), 0)
        << "the host's wrong-time answer is scored as it moves on";
    // Either sound will do here: what matters is that the host's answer was handled once, neither
    // skipped nor repeated by its timer.
    EXPECT_EQ(
        effectCount("sfx/Jawaban_benar_lawan.mp3") + effectCount("sfx/Jawaban_salah_lawan.mp3"), 1);
    openRound();
    tapAnswer(rightText());
    // Round 0's 12 s mark has passed by now, while the host's answer for round 1 is still about 6
    // s away, so the round must not have moved.
    advance(3.0);
    EXPECT_EQ(screen->round(), 1) << "the round-0 timer does not settle round 1";
    ASSERT_NE(sentTo("/indexsoal/1/jawaban/"), nullptr) << "round 1 is reported";
    reply("/indexsoal/1/jawaban/", R"({"action":"continue_game"})");
    // 3 s have gone already, so up to 8 more reach past the host's 9 s. That answer leaves one
    // second, worth 2 points.
    EXPECT_TRUE(support::advanceUntil([&] { return screen->round() == 2; }, 8.0));
    EXPECT_EQ(screen->opponentScore(), 2) << "the host's round-1 answer at 9 s";
}

// 2xx replies that are no JSON object, in mid-match (one screen a test: a play screen
// going closes the channel).
TEST_F(PlayStateTest, AsynchronousRepliesThatAreNoObjectDoNotEndTheMatch) {
    open(false, true);
    ASSERT_TRUE(support::advanceUntil([&] { return sentTo("/start_sync_time") != nullptr; }, 6.0));
    reply("/start_sync_time", "ok");
    EXPECT_TRUE(screen->answersOpen()) << "any answer opens the round";
    tapAnswer(rightText());
    // An array has no "action" to read, so the round is neither settled nor is the match ended as
    // it would be by a refusal.
    reply("/jawaban/", "[]");
    advance(1.0);
    EXPECT_EQ(support::findNode<PlayState>(), screen) << "still playing";
    EXPECT_EQ(screen->round(), 0) << "the report's reply settles nothing";
}

TEST_F(PlayStateTest, AnAsynchronousSaveReplyThatIsNoObjectShowsTheResult) {
    open(false, true);
    skipToRound(6);
    // Valid JSON without members: the save counts as done, and the missing head-to-head score
    // becomes "0-0".
    reply("/save", "null");
    frame();
    EXPECT_TRUE(shows(Route::Result)) << "an asynchronous save answered without members";
    EXPECT_EQ(world->_headToHeadScore, "0-0");
}

TEST_F(PlayStateTest, LiveRepliesThatAreNoObjectDoNotEndTheMatch) {
    open(true, true);
    openRound();
    tapAnswer(rightText());
    // A JSON string and not an object. The live round is settled by the channel message that
    // follows, whatever this reply holds.
    reply("/jawaban/", "\"wait\"");
    settleLive();
    skipToRound(6);
    reply("/save", "true");
    advance(0.5);
    EXPECT_EQ(support::findNode<PlayState>(), screen) << "no reply to the live save is read";
    channel->message(R"({"action":"game_saved","h2hScore":"1-0","total_xp_a":"90"})");
    frame();
    EXPECT_TRUE(shows(Route::Result));
}

TEST_F(PlayStateTest, TimeRunningOutSaysSoBelowTheAnswers) {
    open(true, true);
    openRound();
    // The label may not exist before it is first needed, so both a null pointer and a hidden label
    // are accepted.
    EXPECT_TRUE(screen->timeUpLabel() == nullptr || !screen->timeUpLabel()->isVisible());
    advance(10.2);
    ASSERT_NE(screen->timeUpLabel(), nullptr);
    EXPECT_TRUE(screen->timeUpLabel()->isVisible());
    EXPECT_EQ(screen->timeUpLabel()->getString(), "Waktu habis!");
    const engine::Rect text = screen->timeUpLabel()->getBoundingBox();
    for (auto* button : screen->answerButtons()) {
        // Button centres are brought into the screen's space to be compared with the label's box.
        // Half a button's height below the centre is its lower edge, and the text must end under
        // that for each button while staying above the screen's bottom.
        const engine::Vec2 at = screen->convertToNodeSpace(
            button->getParent()->convertToWorldSpace(button->getPosition()));
        EXPECT_LT(text.getMaxY(), at.y - button->getContentSize().height * 0.5f);
    }
    EXPECT_GT(text.getMinY(), 0.0f);
    settleLive();
    ASSERT_TRUE(support::advanceUntil([&] { return screen->round() == 1; }, 1.0));
    // Waits for the title of the next round, so that the label is checked once round 1 is really
    // being shown and not just after the counter changed.
    ASSERT_TRUE(support::advanceUntil([&] { return screen->roundLabel()->isVisible(); }, 3.0));
    EXPECT_FALSE(screen->timeUpLabel()->isVisible()) << "gone with its round";
}

} // namespace

#pragma once

#include "core/QuestionStruct.h"
#include "engine/2d/Layer.h"
#include "engine/base/Color.h"
#include "engine/events/EventListener.h"
#include "engine/ui/Widget.h"
#include "match/AnswerTexts.h"
#include "match/LiveAnswers.h"
#include "match/MatchRules.h"
#include "match/ReplaySchedule.h"
#include "match/RoundClock.h"
#include "match/RoundTimeline.h"
#include "screens/ScreenKit.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {
class ClippingNode;
class Label;
class ProgressTimer;
class Sprite;
namespace ui {
class Button;
class TextBMFont;
} // namespace ui
} // namespace engine
class ProgressSprite;

// The play screen: six rounds of a ten-second question, the player's and the opponent's
// answers and scores, the game server and the opponent kept in step, then the save and the
// result screen.
//
// Three kinds of match: live (the opponent's answers arrive on the realtime channel), the
// asynchronous host (plays alone) and the asynchronous guest (the host's stored answers are
// replayed at the host's times).
//
// The rules stand in plain classes that this screen draws and drives: RoundTimeline (the steps,
// the round's state), RoundClock (time left, the tick, time up), AnswerTexts (an answer's
// button), LiveAnswers (the opponent's live answers by round), ReplaySchedule (the guest's replay
// of the host) and match_rules (points). Beyond the round timeline:
// - The answer buttons look disabled (tinted, their texts dimmed) until the round's clock runs
//   and take taps from the frame they look live: a tap never goes unanswered on a live button.
// - The opponent's live answer belongs to the round the server names ("round" of
//   "sync_jawaban"; without one, the round being played): the first one of each round counts,
//   once, whenever it arrives. One for a round still to come waits until that round opens; one
//   for a round already left is scored at once; only the answer of the round on the buttons is
//   matched to a button and marked. A "continue_game" naming a round already left is not this
//   round's.
// - The guest's replay of the host's answer belongs to its round: a round that settles before
//   the host's time scores it as it moves on, and a later round never sees it.
// - Of the replies to the round start, the answer report and the saves only an explicit refusal
//   (an object with "error") ends the match, back to the main menu; any other answer opens the
//   round, and a report reply that is no object waits for the channel or the replay.
// - Text fitting also minds the height: the question takes the next smaller size of its list while
//   its lines are too tall for the space between the header and the picture or the answers, and
//   sits in the middle of it; the four answers, sharing one scale, take the next smaller size
//   while any of them leaves its button, down to the list's smallest (12).
// - "Waktu habis!" shows below the answers when the clock runs out.
class PlayState : public screen_kit::Screen<PlayState> {
public:
    static constexpr const char* LAYOUT_TEXT = "Brenvia_fin/Brenvia_fin_1_rev.json";
    static constexpr const char* LAYOUT_PICTURE = "Brenvia_fin/Brenvia_fin_1_gbr.json";
    static constexpr const char* FONT_QUESTION = "Brenvia_fin/centrale_light.fnt";
    static constexpr const char* FONT_BOLD = "Brenvia_fin/centrale_bold.fnt";
    static constexpr const char* PICTURE_FRAME = "Brenvia_fin/pic_bg.png";
    static constexpr const char* LAST_ROUND_TEXT = RoundTimeline::LAST_ROUND_TEXT;
    static constexpr const char* TIME_UP_TEXT = "Waktu habis!";
    // The look of an answer button before its round's clock runs.
    static constexpr engine::Color3B WAITING_COLOR{196, 204, 214};
    static constexpr std::uint8_t WAITING_TEXT_OPACITY = 110;

    ~PlayState() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    // The round timeline.
    void showTopicName(float dt);
    void hideTopicName(float dt);
    void onShowRound(float dt);
    void showRound(float delay);
    void showSoal(float dt);
    void showAnswers(float dt);
    void hideAllAnswerExceptCorrectAnswer(float dt);
    void hideAll(float dt);
    void updateQuestionData();

    // Opening the answers.
    void startServerTimeSync(float dt);
    void enableButtonTouch(float dt);
    void disableButtonTouch();
    void startTimer();
    void stopTimer();
    void resetTimer();

    // Answers.
    void onAnswerClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);
    void onSyncJawaban(float dt);
    void showJawabanLawan(float dt);
    engine::ui::Button* getButtonWithTitle(const std::string& text) const;
    void markCorrectAnswer();
    void markOpponentAnswer(engine::ui::Button* button, bool colour);
    void confirmToServer();
    void onConfirmToServerCallback(const std::string& response);
    void onNotifContinueGame();
    void continueGame(float dt);
    void onGameSaved(const std::string& response);
    void gotoResultState();

    // Layout and text fitting.
    void setupGUI();
    void layoutGUI(float dt);
    float getSoalFontSize(const std::string& text, float width);
    float getJawabanFontSize(const std::string& text, float width);
    float getMaxLabelWidth(const std::vector<std::string>& words, std::size_t wordsPerLine,
                           float scale);
    void createRoundText();
    void updateScoreGUI(ProgressSprite* bar, int points, int newScore,
                        engine::ui::TextBMFont* scoreText);
    void scoreBarFlashRed(engine::Sprite* overlay);

    int round() const { return _timeline.round(); }
    int playerScore() const { return _playerScore; }
    int opponentScore() const { return _opponentScore; }
    float timeLeft() const { return _clock.timeLeft(); }
    bool answersOpen() const { return _timeline.answersOpen(); }
    const QuestionStruct& question() const { return _question; }
    const std::vector<engine::ui::Button*>& answerButtons() const { return _answerButtons; }
    const std::vector<engine::Label*>& answerLabels() const { return _answerLabels; }
    engine::Label* questionLabel() const { return _questionLabel; }
    engine::Label* roundLabel() const { return _roundLabel; }
    engine::Label* timeUpLabel() const { return _timeUpLabel; }
    engine::Sprite* playerMarker() const { return _playerMarker; }
    engine::Sprite* opponentMarker() const { return _opponentMarker; }
    engine::Sprite* pictureFrame() const { return _pictureFrame; }
    engine::ClippingNode* pictureClip() const { return _pictureClip; }
    ProgressSprite* playerBar() const { return _playerBar; }
    ProgressSprite* opponentBar() const { return _opponentBar; }
    int maxScore() const { return _maxScore; }

    const int _questionCount = 6;
    const int _answerCount = 4;
    const std::string _noAnswerId = "-";
    const float _answerTime = 10.0f;
    const int _buttonTagBase = 1000;
    const int _labelTagBase = 2000;
    const engine::Color3B _wrongColor{215, 56, 102};
    const engine::Color3B _correctColor{18, 176, 164};

private:
    // The timeline's steps, each scheduled under its name.
    void scheduleStep(RoundStep step, float delay);
    void scheduleNext(RoundStep done);
    void runStep(RoundStep step, float dt);
    // Scores one opponent answer (live or replayed) for its round.
    void scoreOpponent(const std::string& text, float seconds, int round);
    // Scores the live answers whose time has come (see the class comment); `all` scores every
    // one left, at the end of the match.
    void applyOpponentAnswers(bool all = false);
    void onContinueGameMessage();
    // The guest's replay of the host's answer of `_replayRound`; `settling` when the round is
    // moving on already.
    void replayOpponent(bool settling);
    void showTimeUp();
    // The question's scale and place (see the class comment), once the answers are placed.
    void fitQuestion(float width, float top, float bottom);
    void fitAnswers(float shared);
    std::string correctTextOfRound(int round) const;
    void wrapLabel(engine::Label* label, const std::string& text, float width);
    // Disconnects and replaces the screen with the main menu (refusals, short question sets).
    void backToMainMenu();
    void onStartSyncReply(const std::string& response);
    void onLiveSaveReply(const std::string& response);
    void post(const std::string& path, void (PlayState::*handler)(const std::string&));
    int multiplier() const { return match_rules::multiplier(_timeline.round(), _questionCount); }
    bool isGuest() const { return !_isRealtime && !_isSideA; }
    std::string questionIdOfRound() const;

    int _maxScore = 0;
    QuestionStruct _question;
    std::vector<engine::ui::Button*> _answerButtons;
    std::vector<engine::Label*> _answerLabels;
    std::map<engine::ui::Button*, engine::Label*> _labelOfButton;
    AnswerTexts _answerTexts;
    engine::ui::Button* _chosenButton = nullptr;
    engine::ui::Button* _opponentButton = nullptr;
    engine::ui::Button* _correctButton = nullptr;
    bool _hasPicture = false;
    bool _isRealtime = false;
    bool _isSideA = false;
    int _playerScore = 0;
    int _opponentScore = 0;
    RoundTimeline _timeline{_questionCount};
    RoundClock _clock{_answerTime};
    LiveAnswers _liveAnswers{_questionCount};
    ReplaySchedule _replay;
    bool _leaving = false;

    engine::ui::Widget* _layoutText = nullptr;
    engine::ui::Widget* _layoutPicture = nullptr;
    engine::Label* _questionLabel = nullptr;
    engine::Sprite* _pictureFrame = nullptr;
    engine::ClippingNode* _pictureClip = nullptr;
    ProgressSprite* _playerBar = nullptr;
    ProgressSprite* _opponentBar = nullptr;
    engine::Sprite* _playerFlash = nullptr;
    engine::Sprite* _opponentFlash = nullptr;
    engine::ui::TextBMFont* _playerScoreText = nullptr;
    engine::ui::TextBMFont* _opponentScoreText = nullptr;
    engine::ui::TextBMFont* _timerText = nullptr;
    engine::ProgressTimer* _timerRing = nullptr;
    engine::Sprite* _playerMarker = nullptr;
    engine::Sprite* _opponentMarker = nullptr;
    engine::Label* _roundLabel = nullptr;
    engine::Label* _timeUpLabel = nullptr;
    engine::Label* _measureLabel = nullptr;
    std::vector<engine::EventListenerCustom*> _listeners;
};

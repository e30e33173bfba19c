#pragma once

#include "core/QuestionStruct.h"
#include "engine/2d/Layer.h"
#include "engine/base/Color.h"
#include "engine/events/EventListener.h"
#include "engine/ui/Widget.h"

#include <map>
#include <string>
#include <vector>

namespace engine {
class ClippingNode;
class Label;
class ProgressTimer;
class Scene;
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
// Rules beyond the round timeline: an answer counts only once its round has opened; the
// opponent's live answer is matched only within the round it arrived in, and a repeat for the
// same round is ignored; a refused report, start or save leads back to the main menu.
class PlayState : public engine::Layer {
public:
    static constexpr const char* LAYOUT_TEXT = "Brenvia_fin/Brenvia_fin_1_rev.json";
    static constexpr const char* LAYOUT_PICTURE = "Brenvia_fin/Brenvia_fin_1_gbr.json";
    static constexpr const char* FONT_QUESTION = "Brenvia_fin/centrale_light.fnt";
    static constexpr const char* FONT_BOLD = "Brenvia_fin/centrale_bold.fnt";
    static constexpr const char* PICTURE_FRAME = "Brenvia_fin/pic_bg.png";
    static constexpr const char* LAST_ROUND_TEXT = "RONDE TERAKHIR\n2X BONUS";

    static engine::Scene* createScene();
    static PlayState* create();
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

    int round() const { return _round; }
    int playerScore() const { return _playerScore; }
    int opponentScore() const { return _opponentScore; }
    float timeLeft() const { return _timeLeft; }
    bool answersOpen() const { return _answersOpen; }
    const QuestionStruct& question() const { return _question; }
    const std::vector<engine::ui::Button*>& answerButtons() const { return _answerButtons; }
    const std::vector<engine::Label*>& answerLabels() const { return _answerLabels; }
    engine::Label* questionLabel() const { return _questionLabel; }
    engine::Label* roundLabel() const { return _roundLabel; }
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
    // Scores one opponent answer of the current round (live or replayed).
    void scoreOpponent(const std::string& text, float seconds);
    void wrapLabel(engine::Label* label, const std::string& text, float width);
    // Disconnects and replaces the screen with the main menu (refusals, short question sets).
    void backToMainMenu();
    void onStartSyncReply(const std::string& response);
    void onLiveSaveReply(const std::string& response);
    void post(const std::string& path, void (PlayState::*handler)(const std::string&));
    int multiplier() const { return _round == _questionCount - 1 ? 4 : 2; }
    bool isGuest() const { return !_isRealtime && !_isSideA; }
    std::string questionIdOfRound() const;

    int _maxScore = 0;
    QuestionStruct _question;
    std::vector<engine::ui::Button*> _answerButtons;
    std::vector<engine::Label*> _answerLabels;
    std::map<engine::ui::Button*, engine::Label*> _labelOfButton;
    std::vector<std::string> _answerTexts;
    engine::ui::Button* _chosenButton = nullptr;
    engine::ui::Button* _opponentButton = nullptr;
    engine::ui::Button* _correctButton = nullptr;
    bool _answered = false;
    bool _opponentAnswerKnown = false;
    bool _timeUp = false;
    bool _timerRunning = false;
    bool _tickPlayed = false;
    bool _hasPicture = false;
    bool _isRealtime = false;
    bool _isSideA = false;
    int _round = 0;
    int _playerScore = 0;
    int _opponentScore = 0;
    float _timeLeft = 0.0f;
    // The round has opened (enableButtonTouch): taps count from now on.
    bool _answersOpen = false;
    // The round of the last live opponent answer that arrived (scored or waiting for its
    // button), and the round whose answers the buttons show.
    int _opponentAnswerRound = -1;
    int _buttonsRound = -1;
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
    engine::Label* _measureLabel = nullptr;
    std::vector<engine::EventListenerCustom*> _listeners;
};

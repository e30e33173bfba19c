/*
 * Plays a match as a chain of named one-shot timers: step handlers draw their part of the round
 * and schedule the next step through RoundTimeline. The chain pauses once enableButtonTouch()
 * opens the answers. A tap or the end of the clock then reports to the server, and the reply, the
 * live channel or the replay settles the round. That schedules continueGame(), which goes on to
 * another round or saves the match. Opponent answers come in beside this chain, live or from the
 * stored ReplaySchedule. The screen is left through gotoResultState() or backToMainMenu(),
 * whichever is called first.
 */
#include "match/PlayState.h"

#include "core/SoundHelper.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "match/ProgressSprite.h"
#include "platform/Services.h"
#include "platform/device/Device.h"
#include "screens/ScreenKit.h"
#include "services/AdHelper.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

using engine::ui::Button;
using engine::ui::TextBMFont;
using engine::ui::Widget;

namespace {

constexpr const char* kMusic = "music/coba_loop.ogg";
constexpr const char* kTick = "sfx/Detik_fade.mp3";
constexpr const char* kRight = "sfx/Jawaban_benar.mp3";
constexpr const char* kWrong = "sfx/Jawaban_salah.mp3";
constexpr const char* kOpponentRight = "sfx/Jawaban_benar_lawan.mp3";
constexpr const char* kOpponentWrong = "sfx/Jawaban_salah_lawan.mp3";
// Tags the ring's fill action, so that startTimer() and stopTimer() can end it by tag without
// holding a pointer to it.
constexpr int kTimerAction = 77;
constexpr float kFade = 0.5f;
const engine::Color3B kInk{30, 53, 76};
const engine::Color3B kWhite{255, 255, 255};

World* world() {
    return World::getInstance();
}

// A reply that refuses the step: a JSON object naming an "error". Anything else (also a reply
// that is no object) is an answer.
bool isExplicitRefusal(const std::string& body) {
    rapidjson::Document doc;
    return engine::json::parseQuietly(doc, body) && doc.IsObject() &&
           engine::json::member(doc, "error") != nullptr;
}

// FadeTo starts from the node's current opacity, so a caller that wants a full fade-in sets 0
// first. A null node is skipped, which covers a button that has no entry in `_labelOfButton`.
void fade(engine::Node* node, float duration, std::uint8_t opacity) {
    if (node) {
        node->runAction(engine::FadeTo::create(duration, opacity));
    }
}

} // namespace

PlayState::~PlayState() {
    // The listeners' lambdas hold `this`, so they have to be out of the dispatcher before the
    // screen is gone; otherwise a later event would call into a destroyed object.
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    for (engine::EventListenerCustom* listener : _listeners) {
        events->removeEventListener(listener);
    }
    SocketIOHelper::getInstance()->disconnect();
}

bool PlayState::init() {
    if (!Layer::init()) {
        return false;
    }
    SoundHelper* sound = SoundHelper::getInstance();
    sound->preloadBgm(kMusic);
    for (const char* effect : {kTick, kRight, kWrong, kOpponentRight, kOpponentWrong}) {
        sound->preloadSfx(effect);
    }
    World* w = world();
    _isRealtime = w->_isRealtime;
    _isSideA = w->_isSideA;
    // The score that fills a bar: updateScoreGUI() divides by it, so it has to be set before the
    // first answer is scored.
    _maxScore = match_rules::maxScore(_questionCount, _answerTime);
    // Only the guest gets stored answers to replay. In the other modes `_replay` keeps its default
    // state, and continueGame() still asks it whether an answer is pending.
    if (isGuest()) {
        _replay = ReplaySchedule(w->_opponentAnswers, w->_opponentTimes, _answerTime);
    }
    setupGUI();
    scheduleUpdate();

    // Six rounds need six questions, and the guest six ids of the stored game.
    if (static_cast<int>(w->_questions.size()) < _questionCount ||
        (isGuest() && static_cast<int>(w->_questionIds.size()) < _questionCount)) {
        engine::logError("play screen: the match has fewer than six questions");
        // Leaves by a zero-delay timer because init() runs before the screen can be on stage, too
        // early to replace it. The early return also means that no round step is scheduled and no
        // listener is added.
        scheduleOnce([this](float) { backToMainMenu(); }, 0.0f, "backToMainMenu");
        return true;
    }
    // Starts the chain of steps; from here each handler is reached through a timer or a server
    // message, not from init().
    scheduleStep(RoundTimeline::FIRST_STEP, RoundTimeline::FIRST_DELAY);

    engine::EventDispatcher* events = getEventDispatcher();
    // The returned pointers are kept because the destructor needs them to take the listeners out
    // again.
    _listeners.push_back(events->addCustomEventListener(
        "sync_jawaban", [this](engine::EventCustom*) { onSyncJawaban(0.0f); }));
    _listeners.push_back(events->addCustomEventListener(
        "continue_game", [this](engine::EventCustom*) { onContinueGameMessage(); }));
    _listeners.push_back(events->addCustomEventListener(
        "game_saved", [this](engine::EventCustom*) { gotoResultState(); }));
    return true;
}

void PlayState::onEnter() {
    Layer::onEnter();
    SoundHelper::getInstance()->playBgm(kMusic, true);
    const std::string& topic = world()->_topicName;
    AdHelper::getInstance()->logEvent(topic, "Played Topic", topic);
}

void PlayState::onExit() {
    SoundHelper::getInstance()->stopBgm();
    Layer::onExit();
}

// ---- the round timeline -------------------------------------------------------------------------

void PlayState::scheduleStep(RoundStep step, float delay) {
    // Each step's timer is keyed by its name. The handlers unschedule themselves by the same name
    // as a literal, and onNotifContinueGame() looks for a waiting step by it, so a renamed step
    // must be changed in both places.
    scheduleOnce([this, step](float dt) { runStep(step, dt); }, delay, RoundTimeline::nameOf(step));
}

void PlayState::scheduleNext(RoundStep done) {
    // When the timeline names no next step, nothing is scheduled and the chain rests until
    // something else, such as a settlement, starts it again.
    if (const auto next = RoundTimeline::next(done, _isRealtime)) {
        scheduleStep(next->step, next->delay);
    }
}

void PlayState::runStep(RoundStep step, float dt) {
    // The handler of each step, in the order of RoundStep.
    static constexpr void (PlayState::*kHandlers[])(float) = {
        &PlayState::showTopicName,
        &PlayState::hideTopicName,
        &PlayState::onShowRound,
        &PlayState::showSoal,
        &PlayState::showAnswers,
        &PlayState::startServerTimeSync,
        &PlayState::enableButtonTouch,
        &PlayState::continueGame,
        &PlayState::hideAllAnswerExceptCorrectAnswer,
        &PlayState::hideAll,
    };
    // The step's number is the index into the table, with HideAll as the last. The check catches a
    // missing handler, but not two handlers in the wrong order, so a new step goes in at the same
    // place in the enum and in the table.
    static_assert(std::size(kHandlers) == static_cast<std::size_t>(RoundStep::HideAll) + 1,
                  "a handler for every step");
    (this->*kHandlers[static_cast<std::size_t>(step)])(dt);
}

void PlayState::showTopicName(float) {
    unschedule("showTopicName");
    // Builds the label on first use. It has to exist by now, because hideTopicName() and
    // showSoal() use `_roundLabel` without a null check.
    createRoundText();
    _roundLabel->setString(world()->_topicName);
    _roundLabel->setOpacity(0);
    _roundLabel->setVisible(true);
    _roundLabel->runAction(engine::FadeIn::create(kFade));
    scheduleNext(RoundStep::ShowTopicName);
}

void PlayState::hideTopicName(float) {
    unschedule("hideTopicName");
    _roundLabel->runAction(engine::FadeOut::create(kFade));
    scheduleNext(RoundStep::HideTopicName);
}

void PlayState::onShowRound(float) {
    unschedule("onShowRound");
    // hideAll() faded these buttons to 0 at the end of the previous round. Stopping their actions
    // first keeps an unfinished fade from pulling the restored opacity down again.
    for (Button* button : _answerButtons) {
        button->stopAllActions();
        button->setOpacity(255);
    }
    // Only the delay of the next step is taken here, since showRound() schedules ShowSoal itself.
    // The result is dereferenced unchecked, so OnShowRound must have a successor in live and
    // stored matches alike.
    showRound(RoundTimeline::next(RoundStep::OnShowRound, _isRealtime)->delay);
}

void PlayState::showRound(float delay) {
    // Comes first because it starts the round in `_timeline`, whose title is drawn below, and
    // because it puts the new question and answer texts in place before the widgets are reset.
    updateQuestionData();
    _questionLabel->stopAllActions();
    _questionLabel->setOpacity(0);
    _questionLabel->setVisible(false);
    _pictureFrame->setVisible(false);
    _pictureClip->setVisible(false);
    // Until the round's clock runs the buttons take no touches.
    for (Button* button : _answerButtons) {
        button->setColor(kWhite);
        button->setVisible(false);
        button->setEnabled(false);
    }
    for (engine::Label* label : _answerLabels) {
        label->stopAllActions();
        label->setOpacity(0);
    }
    // The label exists only after a first round has run out of time; until then there is nothing
    // to hide.
    if (_timeUpLabel) {
        _timeUpLabel->stopAllActions();
        _timeUpLabel->setVisible(false);
    }
    createRoundText();
    _roundLabel->stopAllActions();
    _roundLabel->setString(_timeline.title());
    _roundLabel->setOpacity(0);
    _roundLabel->setVisible(true);
    _roundLabel->runAction(engine::FadeIn::create(kFade));
    // Names ShowSoal directly instead of going through scheduleNext(), so the caller decides how
    // long the round title stands alone.
    scheduleStep(RoundStep::ShowSoal, delay);
}

void PlayState::showSoal(float) {
    unschedule("showSoal");
    _questionLabel->setOpacity(0);
    _questionLabel->setVisible(true);
    fade(_questionLabel, kFade, 255);
    if (_hasPicture) {
        fade(_pictureFrame, kFade, 255);
        fade(_pictureClip, kFade, 255);
        // The pictures inside the clip are faded one by one, because layoutGUI() creates each with
        // opacity 0 of its own.
        for (engine::Node* picture : _pictureClip->getChildren()) {
            fade(picture, kFade, 255);
        }
    }
    // The round title fades out while the question fades in; showAnswers() later hides the label
    // altogether.
    _roundLabel->runAction(engine::FadeOut::create(kFade));
    scheduleNext(RoundStep::ShowSoal);
}

void PlayState::showAnswers(float) {
    unschedule("showAnswers");
    _roundLabel->setVisible(false);
    for (std::size_t i = 0; i < _answerButtons.size(); ++i) {
        // A question with fewer than four answers leaves the other buttons hidden.
        if (i >= _question.answers.size()) {
            continue;
        }
        // Drawn as not yet live (tinted, the text dimmed) until the round's clock runs.
        Button* button = _answerButtons[i];
        button->setColor(WAITING_COLOR);
        button->setOpacity(0);
        button->setVisible(true);
        fade(button, kFade, 255);
        engine::Label* label = _answerLabels[i];
        label->setVisible(true);
        fade(label, kFade, WAITING_TEXT_OPACITY);
    }
    scheduleNext(RoundStep::ShowAnswers);
}

void PlayState::hideAllAnswerExceptCorrectAnswer(float) {
    unschedule("hideAllAnswerExceptCorrectAnswer");
    // The right answer is found by its text because its position was shuffled. The pointer is kept
    // for hideAll(). If no button shows that text it is null, and the loop below then fades all
    // the buttons.
    _correctButton = getButtonWithTitle(_question.correctText);
    _playerMarker->setVisible(false);
    _opponentMarker->setVisible(false);
    for (Button* button : _answerButtons) {
        if (button != _correctButton) {
            fade(button, kFade, 0);
            // The label is a sibling of its button, not a child, so it needs a fade of its own;
            // `_labelOfButton` gives the pair.
            fade(_labelOfButton[button], kFade, 0);
        }
    }
    scheduleNext(RoundStep::HideAllAnswerExceptCorrectAnswer);
}

void PlayState::hideAll(float) {
    unschedule("hideAll");
    fade(_questionLabel, kFade, 0);
    if (_hasPicture) {
        fade(_pictureFrame, kFade, 0);
        fade(_pictureClip, kFade, 0);
        for (engine::Node* picture : _pictureClip->getChildren()) {
            fade(picture, kFade, 0);
        }
    }
    // Fades the one button that hideAllAnswerExceptCorrectAnswer() left standing, when there was
    // one.
    if (_correctButton) {
        fade(_correctButton, kFade, 0);
        fade(_labelOfButton[_correctButton], kFade, 0);
    }
    scheduleNext(RoundStep::HideAll);
}

std::string PlayState::questionIdOfRound() const {
    const auto& ids = world()->_questionIds;
    const int round = _timeline.round();
    // Rounds count from 0, so with six ids round 5 takes the last one. A round past the list gives
    // an empty id instead of reading outside it.
    return round < static_cast<int>(ids.size()) ? ids[round] : std::string();
}

void PlayState::updateQuestionData() {
    // These pointers belong to the round before. Left in place, a round without a tap would report
    // the old choice, since confirmToServer() takes a non-null `_chosenButton` as the answer.
    _chosenButton = nullptr;
    _opponentButton = nullptr;
    _playerMarker->setVisible(false);
    _opponentMarker->setVisible(false);
    // Readies timeline and clock before the round's question is drawn. The clock gets its start()
    // only in enableButtonTouch(), so the time spent on fades costs no answer time.
    _timeline.startRound();
    _clock.reset();

    World* w = world();
    // The guest follows the stored game's list of question ids, while the others take the question
    // at the round's index. confirmToServer() makes the same distinction when it turns a text into
    // an answer id, and the two must agree.
    _question = isGuest() ? w->getQuestionDataById(questionIdOfRound())
                          : w->getQuestionDataByIndex(_timeline.round());
    _hasPicture = !_question.image.empty();
    // Each device shows its own order; answers travel as texts or ids, never as positions.
    auto& answers = _question.answers;
    // A forward shuffle: position i is swapped with one from 0 to i. With four answers the picks
    // are from 2, 3 and 4 places, which gives 2 x 3 x 4 = 24 orders. It must be done before the
    // texts go to `_answerTexts`, and a list of one or none is left as it is.
    for (std::size_t i = 1; i < answers.size(); ++i) {
        std::swap(answers[i], answers[static_cast<std::size_t>(lrand48()) % (i + 1)]);
    }

    _timerText->setColor(kInk);
    _timerText->setVisible(true);
    // Rounds up to whole seconds, so an answer time of 9.5 would start at "10" rather than "9".
    _timerText->setString(std::to_string(static_cast<int>(std::ceil(_answerTime))));
    resetTimer();

    _questionLabel->setString(_question.text);
    _answerTexts.show(answers, _answerButtons.size());
    for (std::size_t i = 0; i < _answerButtons.size(); ++i) {
        _answerLabels[i]->setString(_answerTexts.textAt(i));
        // The index itself is stored in the pointer-sized user data; it points to nothing and must
        // not be dereferenced. onAnswerClicked() and confirmToServer() cast it back to find the
        // text.
        _answerButtons[i]->setUserData(reinterpret_cast<void*>(i));
    }
    // Deferred to a later update so that it runs after showRound() has hidden the picture nodes,
    // which layoutGUI() makes visible again for a question with a picture. It must still come
    // before showSoal(), which fades in the sprite created there.
    scheduleOnce([this](float dt) { layoutGUI(dt); }, 0.0f, "layoutGUI");
}

// ---- opening the answers ------------------------------------------------------------------------

void PlayState::startServerTimeSync(float) {
    unschedule("startServerTimeSync");
    World* w = world();
    // A live match announces the opening over the socket and goes on after the timeline's delay,
    // without waiting for a reply. A stored match posts instead, and its answers open in
    // onStartSyncReply().
    if (_isRealtime) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
        json.StartObject();
        json.Key("side");
        json.String(w->getPlayerSide().c_str());
        json.Key("gameId");
        json.String(w->_gameId.c_str());
        // The round it opens (older servers ignore it): an opening that comes late after a lost
        // connection still opens the right one.
        json.Key("round");
        json.Int(_timeline.round());
        json.EndObject();
        SocketIOHelper::getInstance()->sendEventMessage("startSyncTime", buffer.GetString());
        scheduleNext(RoundStep::StartServerTimeSync);
        return;
    }
    post("/api/game/" + w->_gameId + "/player/" + HttpHelper::pathValue(w->_userId) + "/side/" +
             w->getPlayerSide() + "/start_sync_time",
         &PlayState::onStartSyncReply);
}

void PlayState::onStartSyncReply(const std::string& response) {
    // Any answer opens the round; only an explicit refusal ends the match.
    if (isExplicitRefusal(response)) {
        backToMainMenu();
        return;
    }
    // Opens the answers directly, not by a timer, so a slow reply delays the start of the clock
    // but takes nothing from the answer time.
    enableButtonTouch(0.0f);
}

void PlayState::enableButtonTouch(float) {
    unschedule("enableButtonTouch");
    // Live from the frame they look live: full colour and opacity now, whatever the fade-in did.
    for (std::size_t i = 0; i < _answerButtons.size(); ++i) {
        Button* button = _answerButtons[i];
        // Installed again for each round, because disableButtonTouch() replaced the handler with
        // an empty one after the last tap.
        button->addTouchEventListener(
            [this](Widget* sender, Widget::TouchEventType type) { onAnswerClicked(sender, type); });
        button->stopAllActions();
        button->setColor(kWhite);
        button->setEnabled(true);
        // Buttons beyond the question's answers are still hidden here, so their opacity and labels
        // are left alone.
        if (button->isVisible()) {
            button->setOpacity(255);
            _answerLabels[i]->stopAllActions();
            _answerLabels[i]->setOpacity(255);
        }
    }
    // Marks the answers as open before the replay is armed and the recorded answers are taken, as
    // applyOpponentAnswers() passes this state on to `_liveAnswers`.
    _timeline.goLive();
    if (isGuest()) {
        const int round = _timeline.round();
        // Arms the stored answer for this round and times it from the opening. With a stored time
        // of 3.2 seconds, showJawabanLawan() runs 3.2 seconds after the buttons go live.
        _replay.arm(round);
        scheduleOnce([this](float dt) { showJawabanLawan(dt); }, _replay.at(round).seconds,
                     "showJawabanLawan");
    }
    _clock.start();
    startTimer();
    // A live answer can arrive while this device still shows its fades. It was only recorded then,
    // so the list is asked again now that the answers are open.
    applyOpponentAnswers();
}

// Swaps in an empty handler and leaves the buttons enabled. enableButtonTouch() puts the real one
// back in the next round.
void PlayState::disableButtonTouch() {
    for (Button* button : _answerButtons) {
        button->addTouchEventListener([](Widget*, Widget::TouchEventType) {});
    }
}

// Any earlier fill is stopped first, or two actions would set the ring's percentage at once. The
// ring is only the picture of the time: `_clock` decides when the round is over, so the two are
// started and stopped together.
void PlayState::startTimer() {
    _timerRing->stopActionByTag(kTimerAction);
    engine::Action* fill = engine::ProgressFromTo::create(_answerTime, 0.0f, 100.0f);
    fill->setTag(kTimerAction);
    _timerRing->runAction(fill);
}

// Freezes the ring at its present fill, which shows when the answer came; resetTimer() is what
// empties it.
void PlayState::stopTimer() {
    _timerRing->stopActionByTag(kTimerAction);
}

void PlayState::resetTimer() {
    stopTimer();
    _timerRing->setPercentage(0.0f);
}

void PlayState::update(float dt) {
    // scheduleUpdate() calls this for each frame, also during fades and between rounds, when the
    // clock is not counting and nothing may change.
    if (!_clock.isCounting()) {
        return;
    }
    const RoundClock::Step step = _clock.advance(dt);
    _timerText->setString(std::to_string(_clock.shownSeconds()));
    if (step.tick) {
        SoundHelper::getInstance()->playSfx(kTick, false);
    }
    // A player who has answered can get here too: outside the host's stored match, the clock runs
    // on after a tap until the opponent's answer is known.
    if (step.timeUp) {
        if (_timeline.opponentAnswerKnown()) {
            markOpponentAnswer(_opponentButton, true);
        }
        // timeOut() tells whether the end of time still has to be reported. Without a tap
        // `_chosenButton` is null, and the report carries `_noAnswerId`.
        if (_timeline.timeOut()) {
            confirmToServer();
        }
        markCorrectAnswer();
        showTimeUp();
    }
}

void PlayState::showTimeUp() {
    // Built once and then reused; showRound() only hides it for the next round.
    if (!_timeUpLabel) {
        _timeUpLabel =
            engine::Label::createWithBMFont(FONT_BOLD, TIME_UP_TEXT, engine::TextAlign::Center);
        _timeUpLabel->setName("waktu_habis");
        _timeUpLabel->setColor(_wrongColor);
        _timeUpLabel->setScale(0.75f);
        addChild(_timeUpLabel);
    }
    // Below the lowest answer button, inside the visible area.
    engine::Director* director = engine::Director::getInstance();
    const float floor = director->getVisibleOrigin().y;
    // Starts at the upper edge of the visible area, so that the first visible button already
    // lowers it.
    float lowest = director->getVisibleOrigin().y + director->getVisibleSize().height;
    for (Button* button : _answerButtons) {
        if (button->isVisible()) {
            // The buttons' positions are in the space of their parent, the label's in that of this
            // screen, so each goes through world space first.
            const engine::Vec2 at =
                convertToNodeSpace(button->getParent()->convertToWorldSpace(button->getPosition()));
            lowest = std::min(lowest, at.y - button->getContentSize().height * 0.5f);
        }
    }
    const float height = _timeUpLabel->getContentSize().height * _timeUpLabel->getScaleY();
    const float centreX = director->getVisibleOrigin().x + director->getVisibleSize().width * 0.5f;
    // Aims 12 units below the lowest button but keeps 4 units above the bottom edge. For a label
    // 40 high with floor 0, a lowest edge of 100 gives max(24, 68) = 68, and one of 30 gives
    // max(24, -2) = 24.
    _timeUpLabel->setPosition(
        centreX, std::max(floor + height * 0.5f + 4.0f, lowest - 12.0f - height * 0.5f));
    _timeUpLabel->stopAllActions();
    _timeUpLabel->setOpacity(0);
    _timeUpLabel->setVisible(true);
    _timeUpLabel->runAction(engine::FadeIn::create(0.2f));
}

// ---- answers ------------------------------------------------------------------------------------

void PlayState::onAnswerClicked(Widget* sender, Widget::TouchEventType type) {
    // takesTap() is the gate that lets a single answer through while the round is open; touches
    // other than a finished one are ignored.
    if (!_timeline.takesTap() || type != Widget::TouchEventType::Ended) {
        return;
    }
    auto* button = dynamic_cast<Button*>(sender);
    const auto index = reinterpret_cast<std::size_t>(sender->getUserData());
    // A button without a text of its own has no answer to give, so its tap is dropped before
    // anything is sent or scored.
    if (!button || index >= _answerTexts.size()) {
        return;
    }
    const std::string text = _answerTexts.textAt(index);
    const int times = multiplier();
    // Has to be set before confirmToServer() runs below, which reads the answer to report from
    // this button.
    _chosenButton = button;
    World* w = world();
    if (_isRealtime) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
        json.StartObject();
        json.Key("action");
        json.String("sync_jawaban");
        json.Key("jawaban");
        json.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        json.Key("time");
        json.Double(_clock.secondsUsed());
        // Lets the receiver tell its own answer from the opponent's when the channel passes it on:
        // onSyncJawaban() compares this flag with its own side.
        json.Key("isHost");
        json.Bool(w->_isSideA);
        // The round the answer belongs to (older servers ignore it).
        json.Key("round");
        json.Int(_timeline.round());
        json.EndObject();
        SocketIOHelper::getInstance()->sendMessage(buffer.GetString());
    } else if (_isSideA) {
        // The host of a stored match has no opponent to wait for, so the clock stops at the tap.
        // The score below reads timeLeft() after this stop and relies on the stopped clock keeping
        // its time.
        _clock.stop();
        stopTimer();
    }

    SoundHelper* sound = SoundHelper::getInstance();
    engine::Color3B colour;
    // Answers are compared as texts, which makes the shuffled order irrelevant. A wrong one leaves
    // the score as it is and only flashes the bar.
    if (text == _question.correctText) {
        sound->playSfx(kRight, false);
        _playerScore = match_rules::withPlayerAnswer(_playerScore, times, _clock.timeLeft());
        updateScoreGUI(_playerBar, 0, _playerScore, _playerScoreText);
        colour = _correctColor;
    } else {
        sound->playSfx(kWrong, false);
        // The device service may be absent, in which case there is simply no vibration.
        if (platform::Device* device = platform::services().device) {
            device->vibrate(0.8f);
        }
        scoreBarFlashRed(_playerFlash);
        colour = _wrongColor;
    }
    button->setColor(colour);
    const engine::Vec2 at = button->getParent()->convertToWorldSpace(button->getPosition());
    const engine::Vec2 local = convertToNodeSpace(at);
    // Puts the marker 4 units inside the button's left edge. For a button 300 wide at x 200 and a
    // marker 20 wide, that is 200 - 140 + 4 = 64: the button begins at 50 and the marker at 54.
    _playerMarker->setPosition(
        local.x - (button->getContentSize().width - _playerMarker->getContentSize().width) * 0.5f +
            4.0f,
        local.y);
    _playerMarker->setVisible(true);

    // The opponent's choice is drawn only now, since showing it earlier would give the player a
    // hint. With both answers in, there is nothing left to time.
    if (_timeline.opponentAnswerKnown()) {
        markOpponentAnswer(_opponentButton, true);
        _clock.stop();
        stopTimer();
    }
    markCorrectAnswer();
    disableButtonTouch();
    // Goes before the report, so that a settlement or an opponent's answer coming after it finds
    // the round answered.
    _timeline.answer();
    confirmToServer();
}

void PlayState::onSyncJawaban(float) {
    World* w = world();
    // The player's own answer coming back.
    if (w->_opponentIsHost == w->_isSideA || !_isRealtime) {
        return;
    }
    // The message's round tag and the current round together settle which round the answer is for,
    // so that a late one can be scored for the round it was given in.
    const int tagged = SocketIOHelper::getInstance()->_lastAnswerRound;
    const int round = match_rules::roundOfAnswer(tagged, _timeline.round());
    if (_liveAnswers.record(round, w->_opponentLastAnswer, w->_opponentLastTime)) {
        applyOpponentAnswers();
    }
}

// Called when an answer arrives, when the answers open, after a round is left and, with `all`,
// before the result. Each time `_liveAnswers` hands over what is due in the timeline's present
// state, and the rest stays recorded.
void PlayState::applyOpponentAnswers(bool all) {
    for (const LiveAnswers::Due& due : _liveAnswers.take(
             _timeline.buttonsRound(), _timeline.round(), _timeline.answersOpen(), all)) {
        scoreOpponent(due.text, due.seconds, due.round);
        // An answer for a round other than the one on the buttons changes the score only; marking
        // a button for it would colour the wrong question.
        if (!due.onTheButtons) {
            continue;
        }
        Button* button = getButtonWithTitle(due.text);
        _opponentButton = button;
        _timeline.learnOpponentAnswer();
        // Before the player's own tap the answer is only remembered. onAnswerClicked() or the end
        // of time in update() then draws it.
        if (_timeline.answered() && button) {
            markOpponentAnswer(button, true);
            markCorrectAnswer();
            _clock.stop();
            stopTimer();
        }
    }
}

std::string PlayState::correctTextOfRound(int round) const {
    // The question on screen is at hand; one of another round is looked up by index, the way a
    // live match takes its questions.
    if (round == _timeline.buttonsRound()) {
        return _question.correctText;
    }
    return world()->getQuestionDataByIndex(round).correctText;
}

void PlayState::scoreOpponent(const std::string& text, float seconds, int round) {
    SoundHelper* sound = SoundHelper::getInstance();
    // An empty text never scores, even if the lookup of the round's correct text comes back empty
    // too.
    if (!text.empty() && text == correctTextOfRound(round)) {
        sound->playSfx(kOpponentRight, false);
        // The multiplier is taken for the answer's own round, which may not be the current one.
        // The points come from the seconds used and the full answer time, where the player's own
        // are computed from the time left.
        _opponentScore = match_rules::withOpponentAnswer(
            _opponentScore, match_rules::multiplier(round, _questionCount), seconds, _answerTime);
        updateScoreGUI(_opponentBar, 0, _opponentScore, _opponentScoreText);
    } else {
        sound->playSfx(kOpponentWrong, false);
        scoreBarFlashRed(_opponentFlash);
    }
}

void PlayState::showJawabanLawan(float) {
    unschedule("showJawabanLawan");
    // A timer of a round already left never acts on a later one.
    if (_replay.isPending(_timeline.round())) {
        replayOpponent(false);
    }
}

void PlayState::replayOpponent(bool settling) {
    const int round = _timeline.round();
    // Taken before it is scored, so that the answer counts once: showJawabanLawan() and
    // continueGame() both ask isPending() first.
    _replay.take();
    const ReplaySchedule::Replay replay = _replay.at(round);
    // "-" stands for a round the host left unanswered and goes through the same scoring and button
    // lookup as any other text.
    const std::string text =
        replay.noAnswer
            ? std::string("-")
            : world()->getAnswerTextByQIdAndAnswerId(questionIdOfRound(), replay.answerId);
    _timeline.learnOpponentAnswer();
    scoreOpponent(text, replay.seconds, round);
    _opponentButton = getButtonWithTitle(text);
    if (_opponentButton && _timeline.answered()) {
        markCorrectAnswer();
        markOpponentAnswer(_opponentButton, true);
        _clock.stop();
        stopTimer();
    }
    // With both answers in, the round can settle. If the player has not answered yet, the
    // settlement is left to the report's reply; when `settling` is set, continueGame() is already
    // at work and must not be scheduled again.
    if (_timeline.answered() && !settling) {
        onNotifContinueGame();
    }
}

Button* PlayState::getButtonWithTitle(const std::string& text) const {
    const std::optional<std::size_t> index = _answerTexts.indexOf(text);
    // Gives null when the text is not shown or its index is past the buttons, so callers check the
    // result before using it.
    return index && *index < _answerButtons.size() ? _answerButtons[*index] : nullptr;
}

void PlayState::markCorrectAnswer() {
    if (Button* button = getButtonWithTitle(_question.correctText)) {
        button->setColor(_correctColor);
    }
}

void PlayState::markOpponentAnswer(Button* button, bool colour) {
    if (!button) {
        return;
    }
    const engine::Vec2 at = button->getParent()->convertToWorldSpace(button->getPosition());
    const engine::Vec2 local = convertToNodeSpace(at);
    // Mirrors the player's marker on the right, 4 units inside the edge, so both can stand on one
    // button. For a button 300 wide at x 200 and a marker 20 wide, that is 200 + 140 - 4 = 336.
    _opponentMarker->setPosition(
        local.x +
            (button->getContentSize().width - _opponentMarker->getContentSize().width) * 0.5f -
            4.0f,
        local.y);
    _opponentMarker->setVisible(true);
    _opponentButton = button;
    if (colour) {
        // Checks the button against the correct text itself, so it does not matter whether
        // markCorrectAnswer() runs before or after this call.
        button->setColor(button == getButtonWithTitle(_question.correctText) ? _correctColor
                                                                             : _wrongColor);
    }
}

void PlayState::confirmToServer() {
    World* w = world();
    // Stays in place when time ran out without a tap, so such a round is still reported to the
    // server.
    std::string answerId = _noAnswerId;
    if (_chosenButton) {
        const auto index = reinterpret_cast<std::size_t>(_chosenButton->getUserData());
        const std::string text = _answerTexts.textAt(index);
        answerId = isGuest() ? w->getAnswerIdByQIdAndText(questionIdOfRound(), text)
                             : w->getAnswerIdByIndexAndText(_timeline.round(), text);
    }
    if (_isRealtime) {
        // Stands before the post, so that the wait for the settlement is set up before the report
        // can bring it about.
        SocketIOHelper::getInstance()->expectActionFromServer("continue_game");
    }
    post("/api/realtime/" + std::string(_isRealtime ? "true" : "false") + "/game/" + w->_gameId +
             "/player/" + HttpHelper::pathValue(w->_userId) + "/side/" + w->getPlayerSide() +
             "/indexsoal/" + std::to_string(_timeline.round()) + "/jawaban/" +
             HttpHelper::pathValue(answerId),
         &PlayState::onConfirmToServerCallback);
}

void PlayState::onConfirmToServerCallback(const std::string& response) {
    if (isExplicitRefusal(response)) {
        backToMainMenu();
        return;
    }
    // A reply that is no object settles nothing: the round waits for the channel or the replay.
    rapidjson::Document doc;
    if (!engine::json::parseQuietly(doc, response) || !doc.IsObject()) {
        return;
    }
    if (_timeline.settlesOnReport(engine::json::text(doc, {"action"}), _isSideA)) {
        onNotifContinueGame();
    }
}

void PlayState::onContinueGameMessage() {
    const int round = SocketIOHelper::getInstance()->_lastContinueRound;
    // The settlement of a round already left, sent again: this round waits on for its own.
    if (_timeline.isSettlementOfLeftRound(round)) {
        // After a repeated settlement the wait is set up again, but only if this round is answered
        // and not yet settling. Before the answer, confirmToServer() will do it in its turn.
        if (_timeline.answered() && !isScheduled(RoundTimeline::nameOf(RoundStep::ContinueGame))) {
            SocketIOHelper::getInstance()->expectActionFromServer("continue_game");
        }
        return;
    }
    onNotifContinueGame();
}

void PlayState::onNotifContinueGame() {
    // A round's settlement can come from the reply, the channel or the replay, and more than one
    // may arrive. While ContinueGame is waiting further ones are dropped, so they neither restart
    // its delay nor leave the round twice.
    if (!isScheduled(RoundTimeline::nameOf(RoundStep::ContinueGame))) {
        scheduleStep(RoundStep::ContinueGame, RoundTimeline::SETTLE_DELAY);
    }
}

void PlayState::continueGame(float) {
    unschedule("continueGame");
    // The host's replayed answer of a round that settles before the host's time still counts.
    if (_replay.isPending(_timeline.round())) {
        // The replay's own timer is cancelled and its answer scored at once. This must come before
        // leave(), because replayOpponent() works on the timeline's current round and on the
        // question still shown.
        unschedule("showJawabanLawan");
        replayOpponent(true);
    }
    // Leaves the round and learns whether another follows. Only then are the recorded answers
    // asked for again, since leaving can make more of them due.
    const bool more = _timeline.leave();
    applyOpponentAnswers();
    if (more) {
        scheduleNext(RoundStep::ContinueGame);
        return;
    }
    World* w = world();
    const std::string path = "/game/" + w->_gameId + "/player/" +
                             HttpHelper::pathValue(w->_userId) + "/side/" + w->getPlayerSide() +
                             "/save";
    // A live match learns of its result through the "game_saved" event, so the expectation is set
    // before the save is posted. A stored match gets its result in the body of the reply, which
    // onGameSaved() reads.
    if (_isRealtime) {
        SocketIOHelper::getInstance()->expectActionFromServer("game_saved");
        post("/api/rt" + path, &PlayState::onLiveSaveReply);
    } else {
        post("/api/nonrt" + path, &PlayState::onGameSaved);
    }
}

void PlayState::onLiveSaveReply(const std::string& response) {
    // The result comes over the channel; only a refusal needs an answer here.
    if (isExplicitRefusal(response)) {
        backToMainMenu();
    }
}

void PlayState::onGameSaved(const std::string& response) {
    if (_isRealtime) {
        return;
    }
    if (isExplicitRefusal(response)) {
        backToMainMenu();
        return;
    }
    // A reply that is no object holds none of the members: the result shows none won.
    rapidjson::Document doc;
    // RapidJSON member access needs an object. An empty one lets the reads below run as usual and
    // find nothing.
    if (!engine::json::parseQuietly(doc, response) || !doc.IsObject()) {
        doc.SetObject();
    }
    World* w = world();
    const rapidjson::Value* h2h = engine::json::stringAt(doc, {"h2hScore"});
    // A reply without a head-to-head score is shown as "0-0".
    w->_headToHeadScore = h2h ? h2h->GetString() : "0-0";
    int xp = 0;
    // The key ends with the player's own side, so the total read is this player's and not the
    // opponent's. `xp` starts at 0 because it is filled through the argument.
    Tools::getInstance()->String2Int(engine::json::text(doc, "total_xp_" + w->getPlayerSide()), xp);
    w->_totalXp = xp;
    w->setPangkat(engine::json::text(doc, {"player_a_pangkat"}),
                  engine::json::text(doc, {"player_b_pangkat"}));
    gotoResultState();
}

void PlayState::gotoResultState() {
    // `_leaving` is shared with backToMainMenu(), so the first way out wins: a refusal that
    // arrives after the result event cannot replace the result screen, nor the other way round.
    if (_leaving) {
        return;
    }
    _leaving = true;
    // Takes all recorded answers that are still waiting. It must precede the copy of the scores
    // into World, or their points would be missing from the final score.
    applyOpponentAnswers(true);
    World* w = world();
    w->_playerPoints = _playerScore;
    w->_opponentPoints = _opponentScore;
    navigation::replace(navigation::Route::Result);
}

void PlayState::backToMainMenu() {
    if (_leaving) {
        return;
    }
    _leaving = true;
    // Closes the channel at once, without waiting for the destructor, which disconnects again when
    // the old screen goes.
    SocketIOHelper::getInstance()->disconnect();
    navigation::replace(navigation::Route::MainMenu);
}

// Ties the request to this screen as its owner and turns the member pointer into a callback, so
// that callers only name the handler for the reply.
void PlayState::post(const std::string& path, void (PlayState::*handler)(const std::string&)) {
    screen_kit::post(this, path,
                     [this, handler](const std::string& body) { (this->*handler)(body); });
}

// ---- layout and text fitting --------------------------------------------------------------------

void PlayState::setupGUI() {
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 o = director->getVisibleOrigin();
    const engine::Size v = director->getVisibleSize();
    World* w = world();

    _layoutText = engine::ui::LayoutLoader::loadFile(LAYOUT_TEXT);
    _layoutPicture = engine::ui::LayoutLoader::loadFile(LAYOUT_PICTURE);
    // An empty widget stands in for a layout that could not be loaded, so the code below can add
    // children and run its lookups, which then find nothing.
    if (!_layoutText) {
        _layoutText = Widget::create();
    }
    if (!_layoutPicture) {
        _layoutPicture = Widget::create();
    }
    // The text layout stays hidden while it is being built and is shown at the end. The picture
    // layout is never shown: layoutGUI() only reads positions and sizes from it.
    _layoutText->setVisible(false);
    _layoutPicture->setVisible(false);
    addChild(_layoutText);
    addChild(_layoutPicture);
    Widget* content = screen_kit::lookUp(_layoutText, LAYOUT_TEXT, "konten");
    if (!content) {
        content = _layoutText;
    }

    auto bar = [&](const char* bgName, const char* barName, bool right, ProgressSprite*& progress,
                   engine::Sprite*& flash) {
        Widget* background = screen_kit::lookUp(_layoutText, LAYOUT_TEXT, bgName);
        // This widget serves as a colour sample for the drawn bar and is hidden once its colour is
        // read.
        Widget* colourOf = screen_kit::lookUp(_layoutText, LAYOUT_TEXT, barName);
        const engine::Color3B colour = colourOf ? colourOf->getColor() : kInk;
        if (colourOf) {
            colourOf->setVisible(false);
        }
        progress = ProgressSprite::create();
        if (engine::SpriteFrame* frame =
                engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("kotak2.png")) {
            progress->setSpriteFrame(frame);
        }
        progress->setAnchorPoint({0.0f, 0.0f});
        // The bar is one hundredth of the visible width, 10 units on a width of 1000, and starts
        // with no height. `right` moves it to the far edge, at 1000 - 10 = 990.
        progress->setContentSize({v.width * 0.01f, 0.0f});
        progress->setMaxHeight(v.height);
        progress->setColor(colour);
        progress->setPosition(right ? o.x + v.width - progress->getContentSize().width : o.x, o.y);
        flash = engine::Sprite::createWithSpriteFrameName("kotak2.png");
        // Both sizes are divisors below, so an empty background is left unscaled. One 20 units
        // wide gets the horizontal scale 10 / 20 = 0.5 on a visible width of 1000.
        if (background && background->getContentSize().width > 0.0f &&
            background->getContentSize().height > 0.0f) {
            const engine::Size size = background->getContentSize();
            background->setScaleX(v.width * 0.01f / size.width);
            background->setScaleY(v.height / size.height);
            const float x = right ? o.x + v.width - size.width * 0.5f : o.x + size.width * 0.5f;
            background->setPosition(x, o.y + size.height * 0.5f * background->getScaleY());
            if (flash) {
                flash->setScaleX(size.width / flash->getContentSize().width);
                flash->setScaleY(size.height /
                                 (flash->getContentSize().height * background->getScaleY()));
            }
        }
        _layoutText->addChild(progress);
        if (flash) {
            if (background) {
                flash->setPosition(background->getPosition());
            }
            // Added after the bar and so drawn over it, but invisible until scoreBarFlashRed()
            // runs.
            flash->setOpacity(0);
            _layoutText->addChild(flash);
        }
    };
    bar("bar1_bg", "bar1", false, _playerBar, _playerFlash);
    bar("bar2_bg", "bar2", true, _opponentBar, _opponentFlash);

    // A missing widget or one of another type leaves the pointer null, which updateScoreGUI()
    // accepts.
    _playerScoreText = dynamic_cast<TextBMFont*>(screen_kit::lookUp(content, LAYOUT_TEXT, "skor1"));
    _opponentScoreText =
        dynamic_cast<TextBMFont*>(screen_kit::lookUp(content, LAYOUT_TEXT, "skor2"));
    for (TextBMFont* score : {_playerScoreText, _opponentScoreText}) {
        if (score) {
            score->setString("0");
        }
    }

    auto photo = [&](const char* holderName, const std::string& url) {
        Widget* holder = screen_kit::lookUp(content, LAYOUT_TEXT, holderName);
        if (url.empty() || !holder) {
            return;
        }
        const engine::Size size = holder->getContentSize();
        const engine::Vec2 centre{size.width * 0.5f, size.height * 0.5f};
        engine::Sprite* stencil = engine::Sprite::createWithSpriteFrameName("bg_foto2.png");
        if (stencil && stencil->getContentSize().width > 0.0f) {
            // Brings the round mask to 50 units whatever the size of its image: one of 100 is
            // scaled by 0.5.
            stencil->setScale(50.0f / stencil->getContentSize().width);
        }
        engine::ClippingNode* clip = engine::ClippingNode::create(stencil);
        clip->setAlphaThreshold(0.05f);
        clip->setPosition(centre);
        // The set-up screen downloaded the photo; nothing is downloaded here.
        engine::Sprite* picture = engine::Sprite::createWithTexture(
            engine::TextureCache::getInstance()->getTextureForKey(url));
        // Fits the photo to the holder's width, 200 wide in a holder of 50 giving 0.25. The test
        // keeps a zero width out of the division.
        if (picture->getContentSize().width > 0.0f) {
            picture->setScale(size.width / picture->getContentSize().width);
        }
        clip->addChild(picture);
        holder->addChild(clip);
        if (engine::Sprite* ring =
                engine::Sprite::createWithSpriteFrameName("ring_foto_54_for_50px.png")) {
            ring->setPosition(centre);
            holder->addChild(ring);
        }
    };
    photo("photo1", w->_userPhotoUrl);
    photo("photo2", w->_opponentPhotoUrl);

    for (const auto& [name, text] :
         {std::pair<const char*, const std::string&>{"player1", w->_userNameShort},
          {"tag1", w->_userPangkat},
          {"player2", w->_opponentNameShort},
          {"tag2", w->_opponentPangkat}}) {
        if (auto* label =
                dynamic_cast<TextBMFont*>(screen_kit::lookUp(content, LAYOUT_TEXT, name))) {
            label->setString(text);
        }
    }

    Widget* placeholder = screen_kit::lookUp(content, LAYOUT_TEXT, "soal");
    _questionLabel =
        engine::Label::createWithBMFont(FONT_QUESTION, "soal", engine::TextAlign::Center);
    // The layout's text widget only lends its scale, colour and place; the label takes over from
    // it because wrapLabel() measures and breaks lines on a Label.
    if (placeholder) {
        placeholder->setVisible(false);
        _questionLabel->setScaleX(placeholder->getScaleX());
        _questionLabel->setScaleY(placeholder->getScaleY());
        _questionLabel->setColor(placeholder->getColor());
        _questionLabel->setPosition(placeholder->getPosition());
    }
    _questionLabel->setOpacity(0);
    _questionLabel->setVisible(false);
    content->addChild(_questionLabel);

    _timerText = dynamic_cast<TextBMFont*>(screen_kit::lookUp(content, LAYOUT_TEXT, "timer"));
    // A timer text is made when the layout has none, since updateQuestionData() and update() write
    // to it without a null check.
    if (!_timerText) {
        _timerText = TextBMFont::create("", FONT_BOLD);
        content->addChild(_timerText);
    }
    _timerText->setColor(kInk);
    _timerText->setString(std::to_string(static_cast<int>(_answerTime)));
    engine::Sprite* ringSprite = engine::Sprite::createWithSpriteFrameName("bar_timer_bg.png");
    if (ringSprite) {
        ringSprite->setColor({255, 61, 0});
    }
    _timerRing = engine::ProgressTimer::create(ringSprite);
    if (Widget* holder = screen_kit::lookUp(content, LAYOUT_TEXT, "timer_bar")) {
        const engine::Size size = holder->getContentSize();
        _timerRing->setPosition(size.width * 0.5f, size.height * 0.5f);
        holder->addChild(_timerRing);
    } else {
        content->addChild(_timerRing);
    }

    Widget* pictureContent = screen_kit::lookUp(_layoutPicture, LAYOUT_PICTURE, "konten");
    Widget* mask = screen_kit::lookUp(pictureContent, LAYOUT_PICTURE, "mask_gbr_soal");
    _pictureFrame = engine::Sprite::create(PICTURE_FRAME);
    engine::Sprite* stencil = engine::Sprite::create(PICTURE_FRAME);
    // An empty sprite replaces a frame that could not be loaded, because the round steps use
    // `_pictureFrame` unchecked.
    if (!_pictureFrame) {
        _pictureFrame = engine::Sprite::create();
    }
    if (stencil) {
        const engine::Size size = stencil->getContentSize();
        stencil->setPosition(size.width * 0.5f, size.height * 0.5f);
    }
    _pictureClip = engine::ClippingNode::create(stencil);
    _pictureClip->setAlphaThreshold(0.05f);
    if (mask) {
        const engine::Vec2 at = mask->getPosition();
        const engine::Size size = mask->getContentSize();
        _pictureFrame->setPosition(at);
        // The clip's origin goes to the mask's lower left corner, since the stencil and later the
        // picture are placed from there. A mask of 200 x 100 centred at (300, 400) puts the clip
        // at (200, 350), and a stencil of that size at (100, 50) in it is centred on the mask
        // again.
        _pictureClip->setPosition(at.x - size.width * 0.5f, at.y - size.height * 0.5f);
    }
    _pictureFrame->setVisible(false);
    _pictureClip->setVisible(false);
    content->addChild(_pictureFrame);
    content->addChild(_pictureClip);

    // The layout numbers its widgets from 1, while tags and vectors count from 0: "but1" is the
    // place of `_answerButtons[0]`.
    for (int i = 1; i <= _answerCount; ++i) {
        const std::string suffix = std::to_string(i);
        Widget* place = screen_kit::lookUp(content, LAYOUT_TEXT, ("but" + suffix).c_str());
        Widget* labelPlace = screen_kit::lookUp(content, LAYOUT_TEXT, ("opt" + suffix).c_str());
        Button* button = Button::create("but_opt.png", "but_opt.png", "but_opt.png",
                                        engine::ui::ImageSource::Frame);
        if (!button) {
            button = Button::create();
        }
        button->setTouchEnabled(true);
        button->setScale9Enabled(true);
        if (place) {
            // The layout's own widget is only a template for position and size and stays hidden.
            place->setVisible(false);
            button->setPosition(place->getPosition());
            button->setContentSize(place->getContentSize());
        }
        button->setTag(_buttonTagBase + i - 1);
        button->setName("jawaban" + suffix);
        button->addTouchEventListener(
            [this](Widget* sender, Widget::TouchEventType type) { onAnswerClicked(sender, type); });
        button->setVisible(false);
        content->addChild(button);
        _answerButtons.push_back(button);

        engine::Label* label =
            engine::Label::createWithBMFont(FONT_BOLD, "opsi", engine::TextAlign::Center);
        if (labelPlace) {
            labelPlace->setVisible(false);
            label->setPosition(labelPlace->getPosition());
            label->setColor(labelPlace->getColor());
        }
        label->setTag(_labelTagBase + i - 1);
        label->setOpacity(0);
        content->addChild(label);
        // Must be filled in step with `_answerButtons`, as the rest of the class uses one index
        // for a button, its label and its text.
        _answerLabels.push_back(label);
        _labelOfButton[button] = label;
    }

    _opponentMarker = engine::Sprite::createWithSpriteFrameName("pentil.png");
    _opponentMarker->setName("tanda_lawan");
    _playerMarker = engine::Sprite::createWithSpriteFrameName("pentil.png");
    _playerMarker->setName("tanda_pemain");
    for (engine::Sprite* marker : {_opponentMarker, _playerMarker}) {
        marker->setVisible(false);
        // The markers are children of the screen, not of the layout, which is why marking a button
        // converts its position first. Being added last, they are drawn over the buttons.
        addChild(marker);
    }
    _layoutText->setVisible(true);
}

// Breaks lines greedily: each word is tried on the current line and moved to a new one if the
// label gets too wide. With words 40 wide, spaces of 10 and a limit of 100, two words make 90 and
// stay together, while a third would make 140 and starts a line. A single word over the limit is
// not split. The label's scale must be set before the call, since it counts in the measured width.
void PlayState::wrapLabel(engine::Label* label, const std::string& text, float width) {
    const std::vector<std::string> words = Tools::getInstance()->split(text, ' ');
    if (words.empty()) {
        label->setString("");
        return;
    }
    std::string shown = words.front();
    label->setString(shown);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string joined = shown + " " + words[i];
        label->setString(joined);
        if (label->getContentSize().width * label->getScaleX() > width) {
            shown += "\n" + words[i];
            // Replaces the trial text that was too wide; in the other branch the label already
            // shows the accepted one.
            label->setString(shown);
        } else {
            shown = joined;
        }
    }
}

void PlayState::layoutGUI(float) {
    unschedule("layoutGUI");
    const engine::Size v = engine::Director::getInstance()->getVisibleSize();
    const float width = v.width * 0.9f;
    // The function returns a scale despite its name, and it has to be applied before wrapLabel()
    // measures with it.
    _questionLabel->setScale(getSoalFontSize(_question.text, width));
    wrapLabel(_questionLabel, _question.text, width);

    // Drops the picture of the previous round, so the fades in showSoal() and hideAll() act on the
    // present one only.
    _pictureClip->removeAllChildren();
    World* w = world();
    Widget* content = nullptr;
    if (_hasPicture) {
        content = engine::ui::seekWidgetByName(_layoutPicture, "konten");
        const std::string path = w->getImagePath() + _question.image;
        // Frame, clip and picture are made visible but transparent; showSoal() brings them up
        // later.
        _pictureFrame->setOpacity(0);
        _pictureClip->setOpacity(0);
        engine::Sprite* picture = nullptr;
        // Development pictures are files; a downloaded one is only ever in the texture cache.
        if (w->_localMode && engine::FileUtils::getInstance()->isFileExist(path)) {
            picture = engine::Sprite::create(path);
        }
        if (!picture) {
            picture = engine::Sprite::createWithTexture(
                engine::TextureCache::getInstance()->getTextureForKey(path));
        }
        const engine::Size frame = _pictureFrame->getContentSize();
        picture->setPosition(frame.width * 0.5f, frame.height * 0.5f);
        picture->setOpacity(0);
        _pictureClip->addChild(picture);
        _pictureFrame->setVisible(true);
        _pictureClip->setVisible(true);
    } else {
        content = engine::ui::seekWidgetByName(_layoutText, "konten");
        _pictureFrame->setVisible(false);
        _pictureClip->setVisible(false);
    }

    // A start value above any result: with a base size of 1 or more, getJawabanFontSize() returns
    // at most 48.
    float shared = 72.0f;
    for (int i = 0; i < _answerCount; ++i) {
        Button* button = _answerButtons[i];
        if (Widget* place =
                content ? engine::ui::seekWidgetByName(content, "but" + std::to_string(i + 1))
                        : nullptr) {
            button->setPosition(place->getPosition());
            button->setContentSize(place->getContentSize());
        }
        engine::Label* label = _answerLabels[i];
        label->setPosition(button->getPosition());
        const float fitted =
            getJawabanFontSize(_answerTexts.textAt(i), button->getContentSize().width * 0.9f);
        // One scale serves all the answers, with a tenth kept in reserve. Fitted scales of 1.0,
        // 0.95 and 0.5 give 0.9, then no change as 0.9 is not above 0.95, then 0.45.
        if (shared > fitted) {
            shared = fitted * 0.9f;
        }
    }
    fitAnswers(shared);

    // The question's space: below the header, above the picture or the highest answer.
    float top = v.height;
    if (Widget* header = screen_kit::lookUp(_layoutText, LAYOUT_TEXT, "header")) {
        top = header->getBoundingBox().getMinY();
    }
    float bottom = 0.0f;
    if (_hasPicture) {
        bottom = _pictureFrame->getBoundingBox().getMaxY();
    } else {
        // Only buttons that carry an answer bound the question; the unused ones are hidden and may
        // be overlapped.
        for (int i = 0; i < _answerCount && i < static_cast<int>(_question.answers.size()); ++i) {
            bottom = std::max(bottom, _answerButtons[i]->getBoundingBox().getMaxY());
        }
    }
    fitQuestion(width, top, bottom);
}

namespace {

// The font sizes text fitting tries, largest first.
constexpr float kQuestionSizes[] = {42, 32, 30, 28, 26, 24, 22, 20, 18};
// The same sizes as in getJawabanFontSize(); the two lists should be changed together.
constexpr float kAnswerSizes[] = {48, 42, 30, 24, 22, 20, 18, 16, 14, 12};
// Room kept between the question and what is above and below it, and inside an answer button
// above and below its lines.
constexpr float kQuestionMargin = 10.0f;
// A button 100 high leaves 84 for the lines of its answer.
constexpr float kAnswerInset = 0.84f;

} // namespace

void PlayState::fitQuestion(float width, float top, float bottom) {
    const float base = world()->_fontBaseSize;
    // With top 900 and bottom 600 the room is 300 - 20 = 280. Where the two meet or cross it is 0,
    // and the text shrinks down to the smallest size.
    const float room = std::max(0.0f, top - bottom - 2.0f * kQuestionMargin);
    float scale = _questionLabel->getScaleX();
    for (float size : kQuestionSizes) {
        if (_questionLabel->getContentSize().height * scale <= room) {
            break;
        }
        // Only ever shrinks: sizes that would not reduce the present scale are passed over. The
        // text is wrapped again each time, because a smaller scale lets more words onto a line.
        if (size / base < scale) {
            scale = size / base;
            _questionLabel->setScale(scale);
            wrapLabel(_questionLabel, _question.text, width);
        }
    }
    // Centres the question in its space, at 750 for 900 and 600. Without any space it keeps the
    // position it has.
    if (top > bottom) {
        _questionLabel->setPositionY((top + bottom) * 0.5f);
    }
}

void PlayState::fitAnswers(float shared) {
    const float base = world()->_fontBaseSize;
    // The first button's width stands for all of them when lines are broken; the check in `apply`
    // still uses each button's own box.
    const float limit = _answerButtons.front()->getContentSize().width * 0.9f;
    const auto apply = [&](float scale) {
        bool fits = true;
        for (int i = 0; i < _answerCount; ++i) {
            engine::Label* label = _answerLabels[i];
            label->setScale(scale);
            wrapLabel(label, _answerTexts.textAt(i), limit);
            const engine::Size box = _answerButtons[i]->getContentSize();
            const engine::Size text = label->getContentSize();
            // Once one answer fails only the test is skipped; the remaining labels are still
            // scaled and wrapped, so all end up alike. The 0.01 absorbs rounding for a line that
            // fills the limit exactly.
            fits = fits && text.width * scale <= box.width * 0.9f + 0.01f &&
                   text.height * scale <= box.height * kAnswerInset;
        }
        return fits;
    };
    if (apply(shared)) {
        return;
    }
    // The four share one scale: the next smaller size of the list while any leaves its button.
    for (float size : kAnswerSizes) {
        // Sizes not below the shared scale are skipped, as they could not help. If none fits, the
        // labels keep the last scale that was tried, or the shared one when it was already below
        // the whole list.
        if (size / base < shared && apply(size / base)) {
            return;
        }
    }
}

float PlayState::getMaxLabelWidth(const std::vector<std::string>& words, std::size_t wordsPerLine,
                                  float scale) {
    // A hidden label made once for measuring, so that trying out widths does not disturb the texts
    // on screen.
    if (!_measureLabel) {
        _measureLabel = engine::Label::createWithBMFont(FONT_BOLD, "a", engine::TextAlign::Center);
        _measureLabel->setVisible(false);
        addChild(_measureLabel);
    }
    // A zero step would keep the loop below from ever advancing. The 0 returned for it would pass
    // as fitting, which is why the callers test half and third for being above 0.
    if (words.empty() || wordsPerLine == 0) {
        return 0.0f;
    }
    float widest = 0.0f;
    // Five words at two per line are measured as groups of 2, 2 and 1; the end is clamped to the
    // list. Widths are taken at scale 1 and multiplied at the end.
    for (std::size_t start = 0; start < words.size(); start += wordsPerLine) {
        const std::vector<std::string> line(
            words.begin() + static_cast<std::ptrdiff_t>(start),
            words.begin() +
                static_cast<std::ptrdiff_t>(std::min(words.size(), start + wordsPerLine)));
        _measureLabel->setString(Tools::getInstance()->join(line, " "));
        widest = std::max(widest, _measureLabel->getContentSize().width);
    }
    return widest * scale;
}

// Finds the largest listed size at which the words fit in groups of all, half or a third of them.
// Seven words are tried as 7, as 3 + 3 + 1 and as 2 + 2 + 2 + 1. The result is a scale, so size 30
// on a base of 40 gives 0.75. An empty text has width 0 and gets the largest size.
float PlayState::getSoalFontSize(const std::string& text, float width) {
    const std::vector<std::string> words = Tools::getInstance()->split(text, ' ');
    const std::size_t n = words.size();
    const auto half = static_cast<std::size_t>(static_cast<double>(n) * 0.5);
    const auto third = static_cast<std::size_t>(static_cast<double>(n) / 3.0);
    const float base = world()->_fontBaseSize;
    for (float size : {42.0f, 32.0f, 30.0f, 28.0f, 26.0f, 24.0f, 22.0f, 20.0f, 18.0f}) {
        const float scale = size / base;
        if (getMaxLabelWidth(words, n, scale) < width ||
            (half > 0 && getMaxLabelWidth(words, half, scale) < width) ||
            (third > 0 && getMaxLabelWidth(words, third, scale) < width)) {
            return scale;
        }
    }
    // Nothing fitted, so the smallest size is used and wrapLabel() breaks the text into as many
    // lines as it needs.
    return 18.0f / base;
}

// Works like getSoalFontSize() but tries only all words or half of them per line, as a button has
// less height. Five words are tried as 5 and as 2 + 2 + 1; for a single word half is 0 and is not
// tried.
float PlayState::getJawabanFontSize(const std::string& text, float width) {
    const std::vector<std::string> words = Tools::getInstance()->split(text, ' ');
    const std::size_t n = words.size();
    const auto half = static_cast<std::size_t>(static_cast<double>(n) * 0.5);
    const float base = world()->_fontBaseSize;
    for (float size : {48.0f, 42.0f, 30.0f, 24.0f, 22.0f, 20.0f, 18.0f, 16.0f, 14.0f, 12.0f}) {
        const float scale = size / base;
        if (getMaxLabelWidth(words, n, scale) < width ||
            (half > 0 && getMaxLabelWidth(words, half, scale) < width)) {
            return scale;
        }
    }
    return 12.0f / base;
}

void PlayState::createRoundText() {
    // showTopicName() and showRound() both call this, and only the first call builds the label.
    if (_roundLabel) {
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    _roundLabel = engine::Label::createWithBMFont(FONT_BOLD, "round", engine::TextAlign::Center);
    const engine::Vec2 o = director->getVisibleOrigin();
    const engine::Size v = director->getVisibleSize();
    _roundLabel->setPosition(o.x + v.width * 0.5f, o.y + v.height * 0.5f);
    _roundLabel->setColor(kInk);
    _roundLabel->setVisible(false);
    addChild(_roundLabel);
}

void PlayState::updateScoreGUI(ProgressSprite* bar, int, int newScore, TextBMFont* scoreText) {
    if (bar) {
        // Both values become floats before the division, since whole numbers would give 0 until
        // the bar is full: 30 of 120 points makes 25 percent. The two unnamed parameters have no
        // effect.
        bar->setPercentage(static_cast<float>(newScore) / static_cast<float>(_maxScore) * 100.0f,
                           2.0f);
    }
    if (scoreText) {
        scoreText->setString(std::to_string(newScore));
    }
}

void PlayState::scoreBarFlashRed(engine::Sprite* overlay) {
    if (!overlay) {
        return;
    }
    // A flash still running is stopped first, so that two quick wrong answers do not leave two
    // sequences changing one opacity. The new one ends faded out again after 1.2 seconds.
    overlay->stopAllActions();
    overlay->setColor(_wrongColor);
    overlay->runAction(
        engine::Sequence::create({engine::FadeIn::create(0.2f), engine::FadeOut::create(1.0f)}));
}

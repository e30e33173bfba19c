#pragma once

#include "engine/2d/Layer.h"
#include "engine/events/EventListener.h"
#include "engine/ui/Widget.h"
#include "match/Lifeline.h"
#include "match/MatchupWait.h"
#include "match/OpponentSearch.h"
#include "screens/ILoadingScreen.h"
#include "screens/ScreenKit.h"

#include <map>
#include <string>
#include <vector>

namespace engine {
class Texture2D;
} // namespace engine
class RemoteSprite;

// The match set-up: both players face to face, the game created, joined or loaded on the game
// server, the questions and their pictures loaded, the start agreed on the realtime channel
// for a live match, a three-second countdown, then the play screen.
//
// World::_gameMode chooses the start: 0 finds a random live opponent on World::_topicName
// (OpponentSearch; no play-now offer), 1 plays a stored asynchronous game as its guest, 2 accepts
// a live challenge received by push, 3 challenges World::_opponentId.
//
// Every game-server reply is read as an answer or a refusal; a refusal, a reply without what
// the step needs and a payload that does not decode lead back to the main menu.
class MatchupState : public screen_kit::Screen<MatchupState>, public ILoadingScreen {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/cari_lawan.json";
    static constexpr float PLAYER_WAIT = 5.0f;
    static constexpr float PLAY_NOW_DELAY = MatchupWait::PLAY_NOW_DELAY;
    static constexpr float COUNTDOWN = 3.0f;
    // How long the host of a live challenge waits for the friend before being told that there
    // is no answer (the play-now offer stays, and so does the chance of a late start).
    static constexpr float FRIEND_WAIT = MatchupWait::FRIEND_WAIT;
    // How long "the challenge is off" stays before the main menu comes.
    static constexpr float CANCELLED_STAY = 2.5f;
    static constexpr const char* CONNECTING_TEXT = "Menghubungi lawan...";
    static constexpr const char* WAITING_TEXT = MatchupWait::WAITING_TEXT;
    static constexpr const char* OFFER_TITLE = "Lawan belum datang?";
    static constexpr const char* DECLINED_TEXT = MatchupWait::DECLINED_TEXT;
    static constexpr const char* UNANSWERED_TEXT = MatchupWait::UNANSWERED_TEXT;
    static constexpr const char* WITHDRAWN_TEXT = MatchupWait::WITHDRAWN_TEXT;
    static constexpr const char* CANCELLED_TEXT = "Tantangan sudah dibatalkan";
    static constexpr const char* CANCEL_TITLE = "Batal";
    static constexpr const char* BACK_TITLE = "Kembali";

    ~MatchupState() override;
    bool init() override;
    void onExit() override;
    void update(float dt) override;

    void onLoading() override {}
    void startLoading(engine::Node* parent) override;
    void finishLoading() override;

    // The player's side.
    void loadPlayer1Data();
    void loadPropic(const std::string& url, engine::Node* holder);
    void loadCoverImage(const std::string& url, const engine::Vec2& position, engine::Node* parent);
    void checkPlayer1DataLoaded();
    void cancelPlayer1LoadData(float dt);
    void showPlayer1Info();

    // The opponent's side.
    void loadOpponentData();
    void onOpponentDataLoaded(const std::map<std::string, std::string>& data);
    void loadCoverOpponent(const std::string& url);
    void loadOpponentPropic();
    bool checkOpponentDataLoaded() const;
    void showPlayer2Info(float dt);

    // The three starts and their replies.
    void initChallenge();
    void onHttpInitChallenge(const std::string& response);
    void acceptChallengeRt();
    void loadSavedData();
    void onDataLoaded(const std::string& response);
    void startNonRealtimeGame();
    void onHttpStartNonRealtime(const std::string& response);
    void startRealtimeGame();
    void onOpponentFound(const OpponentSearch::Match& match);

    // Question pictures.
    void loadImagesFromServer(const std::vector<std::string>& names);
    void onImageLoaded();

    // Start agreement and countdown.
    void initiateStartGame();
    void countDown();

    // Play now and cancelling.
    void showLangsungMainButton(float dt);
    void onLangsungMainButtonClicked(engine::ui::Widget* sender,
                                     engine::ui::Widget::TouchEventType type);
    void deleteGameChannel(bool startNonRealtimeAfter);
    void onBackPressed();

    // The host of a live challenge waiting for the friend (MatchupWait): the seconds waited, then
    // what the friend did (declined, no answer within FRIEND_WAIT, backed out) with the offer.
    void startFriendWait();
    void onFriendWaitTick();
    void onFriendAnswered(const char* text, bool final);
    void showFriendsAnswer(const char* text, bool final);
    // The server refused or closed the channel before the start: the challenge is off.
    void onChannelClosed();
    void showCancelled();

    // Panel animations.
    void showPanelLoading();
    void hidePanelLoading();
    void showPanelLoadingSoal();
    void hidePanelLoadingSoal();
    void hidePanelLangsungMain();

    bool isCountdownRunning() const { return _countdownRunning; }
    bool isWaitingForFriend() const { return _wait.isWaitingForFriend(); }
    int secondsWaited() const { return _wait.secondsWaited(); }
    // The text of the waiting counter after `seconds`.
    static std::string waitingText(int seconds) { return MatchupWait::waitingText(seconds); }
    float countdownLeft() const { return _countdown; }
    unsigned imagesLoaded() const { return _imagesLoaded; }
    unsigned imagesTotal() const { return _imagesTotal; }

private:
    // Hides every panel and replaces the screen with the main menu (refusals, bad replies).
    void backToMainMenu();
    void setPlayerTexts(engine::Node* panel, const std::string& name, const std::string& location,
                        const std::string& title);
    engine::Node* photoHolder(engine::Node* panel) const;
    void hidePanel(engine::Node* panel);
    // Shows one of the panels in the middle ("panel_phone_loading", "panel_loading_soal",
    // "panel_langsung_main"), sliding up to its place in the layout; the others go at once, so
    // that their texts never overlap.
    void showPanel(engine::Node* panel);
    void hideCentrePanelsAtOnce(const engine::Node* except);
    // After the opponent is shown: the offer stays, the host still waiting keeps the counter,
    // else the middle clears.
    void settleCentre();
    bool countdownShown() const;
    void setText(engine::Node* panel, const char* name, const std::string& text);

    bool _countdownRunning = false;
    bool _player1PhotoReady = false;
    bool _player1CoverReady = false;
    engine::ui::Widget* _root = nullptr;
    engine::ui::Widget* _coverPanel = nullptr;
    engine::ui::Widget* _getReadyPanel = nullptr;
    engine::ui::Widget* _playerInfo1 = nullptr;
    engine::ui::Widget* _playerInfo2 = nullptr;
    engine::ui::Widget* _panelPhoneLoading = nullptr;
    engine::ui::Widget* _panelLoadingSoal = nullptr;
    engine::ui::Widget* _panelLangsungMain = nullptr;
    engine::ui::Widget* _playNowButton = nullptr;
    RemoteSprite* _playerCover = nullptr;
    RemoteSprite* _opponentCover = nullptr;
    unsigned _imagesLoaded = 0;
    unsigned _imagesTotal = 0;
    bool _opponentPhotoReady = false;
    bool _opponentDataReady = false;
    bool _opponentCoverReady = false;
    bool _leaving = false;
    engine::Node* _shownPanel = nullptr;
    // Where the layout puts each middle panel: slides end there whatever moved them before.
    std::map<const engine::Node*, engine::Vec2> _homes;
    float _countdown = COUNTDOWN;
    std::vector<engine::EventListenerCustom*> _listeners;
    OpponentSearch _search;
    MatchupWait _wait;
    Lifeline _lifeline;
};

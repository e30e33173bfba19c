/*
 * Sets up a match and hands over to the play screen. init prepares the panels, loads the players'
 * data and takes one of four starts by World's _gameMode: a search, a stored game, an accepted
 * challenge or a new one. Once the question pictures are in, showPlayer2Info waits for the
 * opponent's data and then asks for the start. An asynchronous game counts down at once, a live
 * one when matchup_start_countdown arrives. MatchupWait decides what the middle of the screen
 * shows, and _leaving keeps the ways back to the menu from running twice.
 */
#include "match/MatchupState.h"

#include "core/AnimationFactory.h"
#include "core/SafeName.h"
#include "core/SoundHelper.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/ScreenKit.h"
#include "services/FacebookHelper.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"
#include "ui/RemoteSprite.h"
#include "ui/ScreenHeader.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <stdexcept>

using engine::ui::Widget;

namespace {

// The back control sits at the left of the title.
constexpr float BACK_CENTRE_Y = 806.0f;

constexpr const char* kBlackBackground = "bgHitamTemp";
constexpr const char* kPhotoTemplate = "bg_foto2.png";
// The names from here to kFriendWait are schedule keys: they let one method stop a timer that
// another one started.
constexpr const char* kShowPlayer2Info = "showPlayer2Info";
constexpr const char* kShowPlayNow = "showLangsungMainButton";
constexpr const char* kCancelPlayer1 = "cancelPlayer1LoadData";
constexpr const char* kLeave = "backToMainMenu";
constexpr const char* kFriendWait = "friendWaitTick";
constexpr float kSlide = 1.0f;
constexpr float kRate = 3.0f;

World* world() {
    return World::getInstance();
}

// A value as one path segment: blanks as "_", then percent-encoded.
std::string pathName(std::string value) {
    // The underscores go in before the encoding, which would leave no blank to replace.
    Tools::getInstance()->replaceAll(value, " ", "_");
    return HttpHelper::pathValue(value);
}

// Builds the body of the startGame message, an object with userId, side and gameId. The writer
// escapes quotes inside the values, which joining strings by hand would not do.
std::string playerJson() {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    for (const auto& [key, value] :
         {std::pair<const char*, std::string>{"userId", world()->_userId},
          {"side", world()->getPlayerSide()},
          {"gameId", world()->_gameId}}) {
        w.Key(key);
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    w.EndObject();
    return buffer.GetString();
}

Widget* lookUp(Widget* parent, const char* name) {
    return screen_kit::lookUp(parent, MatchupState::LAYOUT, name);
}

// The stencil of a round photo follows the photo's width.
void fitStencil(RemoteSprite* photo) {
    engine::Sprite* stencil = photo->getStencil();
    const float stencilWidth = stencil ? stencil->getContentSize().width : 0.0f;
    // A picture 200 wide at scale 0.5 covers 100 units, so a stencil 50 wide is scaled by 2. The
    // check also keeps a missing or zero-width stencil out of the division.
    if (stencilWidth > 0.0f) {
        const engine::Sprite* picture = photo->fotoSprite();
        stencil->setScale(picture->getContentSize().width * picture->getScaleX() / stencilWidth);
    }
}

// The game's channel; the id in the query lets a proxy in front of several server processes
// send the channel to the one that holds the game (the server reads only the namespace).
std::string channelAddress(const World* w) {
    // For game 123 with the channel "/123" the path is "/123?game=123".
    return w->getServerAddress(w->_gameChannel + "?game=" + w->_gameId);
}

} // namespace

// The listeners capture this, so they are removed before the screen is gone; a later event would
// call into a destroyed object. The channel helper is shared and outlives the screen, so the
// action it expects is cleared as well.
MatchupState::~MatchupState() {
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    for (engine::EventListenerCustom* listener : _listeners) {
        events->removeEventListener(listener);
    }
    SocketIOHelper::getInstance()->clearExpectingAction();
}

bool MatchupState::init() {
    if (!Layer::init()) {
        return false;
    }
    // Done before loadOpponentData registers a callback of its own; a call after that would drop
    // the new one too.
    FacebookHelper::getInstance()->clearRequestCallbacks();

    screen_kit::onBackKey(*this, [this] { onBackPressed(); });

    _root = screen_kit::addLayout(*this, LAYOUT);
    if (_root) {
        ScreenHeader::addBackButton(*_root, 0.0f, BACK_CENTRE_Y, [this] { onBackPressed(); });
    }
    _coverPanel = lookUp(_root, "coverPanel");
    _getReadyPanel = lookUp(_root, "get_ready");
    _playerInfo1 = lookUp(_root, "player_info_1");
    _playerInfo2 = lookUp(_root, "player_info_2");
    Widget* guide = lookUp(_root, "panduan");
    _panelPhoneLoading = lookUp(guide, "panel_phone_loading");
    _panelLoadingSoal = lookUp(_root, "panel_loading_soal");
    _panelLangsungMain = lookUp(guide, "panel_langsung_main");
    _playNowButton = lookUp(_panelLangsungMain, "tantang_button");
    // The resting positions are read before any animation moves the panels. showPanel slides to
    // them and hideCentrePanelsAtOnce puts the panels back on them; read later, a position in
    // mid-slide would become the home.
    for (Widget* panel : {_panelPhoneLoading, _panelLoadingSoal, _panelLangsungMain}) {
        if (panel) {
            _homes[panel] = panel->getPosition();
        }
    }
    // The cancel buttons take the same way out as the back key and the back control, so one
    // handler and one _leaving check cover them all.
    for (Widget* panel : {_panelPhoneLoading, _panelLangsungMain}) {
        if (Widget* cancel = lookUp(panel, "batal_button")) {
            cancel->addTouchEventListener([this](Widget*, Widget::TouchEventType type) {
                if (type == Widget::TouchEventType::Ended) {
                    onBackPressed();
                }
            });
        }
    }
    // Visibility doubles as state on this screen: checkPlayer1DataLoaded, showPlayer2Info and
    // countDown take a visible panel as a sign that their step was done already. All of them
    // therefore have to start hidden.
    for (Widget* panel : {_getReadyPanel, _playerInfo1, _playerInfo2, _panelPhoneLoading,
                          _panelLoadingSoal, _panelLangsungMain}) {
        if (panel) {
            panel->setVisible(false);
        }
    }
    if (_playNowButton) {
        _playNowButton->setTouchEnabled(true);
        _playNowButton->addTouchEventListener([this](Widget* sender, Widget::TouchEventType type) {
            onLangsungMainButtonClicked(sender, type);
        });
    }

    loadPlayer1Data();
    // A random opponent is known only once found.
    if (world()->_gameMode != 0) {
        // In mode 0 onOpponentFound makes this call instead.
        loadOpponentData();
    }

    // 0 searches for a random opponent, 1 plays a stored game against the host's recorded answers,
    // 2 joins a live challenge and 3 sends one.
    switch (world()->_gameMode) {
    case 0:
        startRealtimeGame();
        break;
    case 1:
        loadSavedData();
        break;
    case 2:
        acceptChallengeRt();
        break;
    case 3:
        initChallenge();
        break;
    default:
        // An unknown mode: the screen that opened this one is replaced after this frame.
        scheduleOnce([this](float) { backToMainMenu(); }, 0.0f, kLeave);
        break;
    }

    scheduleUpdate();
    engine::EventDispatcher* events = getEventDispatcher();
    // This handler reads the picture names from World, so _questionImages has to be filled before
    // the event is sent.
    _listeners.push_back(
        events->addCustomEventListener("load_image_from_server", [this](engine::EventCustom*) {
            loadImagesFromServer(world()->_questionImages);
        }));
    _listeners.push_back(events->addCustomEventListener(
        "matchup_start_countdown", [this](engine::EventCustom*) { countDown(); }));
    _listeners.push_back(events->addCustomEventListener(
        "show_opponent_face", [this](engine::EventCustom*) { showPlayer2Info(0.0f); }));
    // The true marks a decline as final; an unanswered challenge passes false in onFriendWaitTick,
    // and the wait for the friend goes on.
    _listeners.push_back(events->addCustomEventListener(
        SocketIOHelper::CHALLENGE_DECLINED,
        [this](engine::EventCustom*) { onFriendAnswered(DECLINED_TEXT, true); }));
    _listeners.push_back(events->addCustomEventListener(
        SocketIOHelper::CHANNEL_CLOSED, [this](engine::EventCustom*) { onChannelClosed(); }));
    return true;
}

void MatchupState::onExit() {
    // The lifeline silences callbacks once the screen is destroyed; this ends them earlier, when
    // the screen leaves the stage.
    FacebookHelper::getInstance()->clearRequestCallbacks();
    Layer::onExit();
}

void MatchupState::startLoading(engine::Node* parent) {
    if (!parent) {
        return;
    }
    auto* black = engine::ui::Layout::create();
    black->setContentSize(engine::Director::getInstance()->getWinSize());
    black->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::Solid);
    black->setBackGroundColor({0, 0, 0});
    black->setBackGroundColorOpacity(255);
    // finishLoading finds the layer again by this name.
    black->setName(kBlackBackground);
    parent->addChild(black);
    // The base class starts after the black layer was added, so its loading view comes on top and
    // the unfinished screen stays covered.
    ILoadingScreen::startLoading(parent);
}

void MatchupState::finishLoading() {
    // This searches the screen's own children, so startLoading has to be given this screen as the
    // parent, as loadPlayer1Data does.
    removeChildByName(kBlackBackground, true);
    ILoadingScreen::finishLoading();
}

// ---- the player's side ------------------------------------------------------------------------

void MatchupState::loadPlayer1Data() {
    // The overlay goes up first. Each picture then either gets a request, whose callback sets its
    // ready flag, or has the flag set at once because it has no address, is switched off or has no
    // place in the layout.
    startLoading(this);
    World* w = world();
    engine::Node* holder = photoHolder(_playerInfo1);
    if (!w->_userPhotoUrl.empty() && w->_loadProfilePhotos && holder) {
        loadPropic(w->_userPhotoUrl, holder);
    } else {
        _player1PhotoReady = true;
    }
    if (!w->_userCoverUrl.empty() && w->_loadCoverPhotos && _coverPanel) {
        engine::Director* director = engine::Director::getInstance();
        const engine::Vec2 o = director->getVisibleOrigin();
        const engine::Size v = director->getVisibleSize();
        // The player's cover is centred at three quarters of the visible height and the opponent's
        // at one quarter, so each takes one half of the screen: 720 and 240 on a visible height of
        // 960 with its origin at 0.
        loadCoverImage(w->_userCoverUrl, {o.x + v.width * 0.5f, o.y + v.height * 0.75f},
                       _coverPanel);
    } else {
        _player1CoverReady = true;
    }
    // A picture that never arrives must not hold the overlay for good. The timer is set before the
    // check below, which removes it again when nothing is awaited.
    scheduleOnce([this](float dt) { cancelPlayer1LoadData(dt); }, PLAYER_WAIT, kCancelPlayer1);
    setPlayerTexts(_playerInfo1, w->_userNameShort, w->_userLocation, w->_userPangkat);
    // Nothing awaited: the overlay goes at once, so that no countdown runs behind it.
    checkPlayer1DataLoaded();
}

void MatchupState::loadPropic(const std::string& url, engine::Node* holder) {
    RemoteSprite* photo = RemoteSprite::createWithURL(url, kPhotoTemplate, true,
                                                      _lifeline.guard([this](RemoteSprite* loaded) {
                                                          fitStencil(loaded);
                                                          _player1PhotoReady = true;
                                                          checkPlayer1DataLoaded();
                                                      }),
                                                      0, true, false, nullptr, "");
    // Without a sprite there is nothing to add, and the time limit set in loadPlayer1Data takes
    // care of the ready flag.
    if (photo) {
        const engine::Size size = holder->getContentSize();
        photo->setPosition(size.width * 0.5f, size.height * 0.5f);
        holder->addChild(photo);
    }
}

void MatchupState::loadCoverImage(const std::string& url, const engine::Vec2& position,
                                  engine::Node* parent) {
    _playerCover = RemoteSprite::createWithURL(
        url, "", false, _lifeline.guard([this, position](RemoteSprite* loaded) {
            const engine::Sprite* picture = loaded->fotoSprite();
            const float height = picture->getContentSize().height;
            // The cover is scaled to half the visible height: a picture 400 high on a screen 960
            // high gets 480 / 400 = 1.2. One without a height keeps its scale, as there is nothing
            // to divide by.
            if (height > 0.0f) {
                loaded->setScale(engine::Director::getInstance()->getVisibleSize().height * 0.5f /
                                 height);
            }
            loaded->setVisible(true);
            loaded->setPosition(position);
            _player1CoverReady = true;
            checkPlayer1DataLoaded();
        }),
        0, true, false, nullptr, "");
    if (_playerCover) {
        parent->addChild(_playerCover);
    }
}

// Called after each change of a ready flag; only a call that finds both set goes on. It may get
// this far again, by a late picture or a forced finish, and the panel's visibility then keeps the
// slide and the play-now timer from starting twice.
void MatchupState::checkPlayer1DataLoaded() {
    if (!_player1PhotoReady || !_player1CoverReady) {
        return;
    }
    unschedule(kCancelPlayer1);
    finishLoading();
    if (_playerInfo1 && !_playerInfo1->isVisible()) {
        if (MatchupWait::offersPlayNow(world()->_gameMode)) {
            // The delay counts from the moment the player's own panel appears, not from the
            // opening of the screen.
            scheduleOnce([this](float dt) { showLangsungMainButton(dt); }, PLAY_NOW_DELAY,
                         kShowPlayNow);
        }
        showPlayer1Info();
    }
}

// Counts both pictures as ready and goes on the usual way. Besides the timer, showFriendsAnswer
// and showCancelled use it to bring the overlay down early; once the panel is shown, a further
// call starts no second slide.
void MatchupState::cancelPlayer1LoadData(float) {
    unschedule(kCancelPlayer1);
    _player1PhotoReady = true;
    _player1CoverReady = true;
    checkPlayer1DataLoaded();
}

void MatchupState::showPlayer1Info() {
    AnimationFactory* animations = AnimationFactory::getInstance();
    if (_playerInfo1) {
        _playerInfo1->setVisible(true);
        animations->fadeIn(_playerInfo1, _playerInfo1->getPosition(), kSlide, kRate,
                           AnimationFactory::MOVE_RIGHT);
    }
    if (_playerCover) {
        animations->fadeIn(_playerCover, _playerCover->getPosition(), kSlide, kRate,
                           AnimationFactory::MOVE_RIGHT);
    }
}

// ---- the opponent's side ----------------------------------------------------------------------

void MatchupState::loadOpponentData() {
    World* w = world();
    // What World already knows is filled in first; onOpponentDataLoaded overwrites the name and
    // the location when the profile arrives.
    setPlayerTexts(_playerInfo2, w->_opponentNameShort, w->_opponentLocation, w->_opponentPangkat);
    FacebookHelper::getInstance()->getFBData(
        w->_opponentId, 86, 86,
        _lifeline.guard([this](const std::map<std::string, std::string>& data) {
            onOpponentDataLoaded(data);
        }));
}

// Each path sets _opponentDataReady at the end. A picture's flag is set here only when there is
// nothing to load; otherwise it is left to the picture's own request.
void MatchupState::onOpponentDataLoaded(const std::map<std::string, std::string>& data) {
    // A missing key reads as empty text, so missing and empty values take the same branch. The map
    // is const, which rules out the inserting [] operator.
    auto value = [&data](const char* key) {
        const auto found = data.find(key);
        return found == data.end() ? std::string() : found->second;
    };
    World* w = world();
    // A failed read keeps the name and location that World had, and the opponent appears without
    // pictures.
    if (!value("error").empty()) {
        _opponentCoverReady = true;
        _opponentPhotoReady = true;
    } else {
        w->_opponentNameShort = value("name");
        w->_opponentLocation = value("location");
        setPlayerTexts(_playerInfo2, w->_opponentNameShort, w->_opponentLocation,
                       w->_opponentPangkat);
        if (!value("cover").empty() && w->_loadCoverPhotos) {
            w->_opponentCoverUrl = value("cover");
            loadCoverOpponent(w->_opponentCoverUrl);
        } else {
            _opponentCoverReady = true;
        }
        if (!value("picture").empty() && w->_loadProfilePhotos) {
            w->_opponentPhotoUrl = value("picture");
            loadOpponentPropic();
        } else {
            _opponentPhotoReady = true;
        }
    }
    _opponentDataReady = true;
}

void MatchupState::loadCoverOpponent(const std::string& url) {
    // With no panel to hold it the cover counts as ready; otherwise showPlayer2Info would wait for
    // a picture that was never requested.
    if (!_coverPanel) {
        _opponentCoverReady = true;
        return;
    }
    RemoteSprite* cover =
        RemoteSprite::createWithURL(url, "", false, _lifeline.guard([this](RemoteSprite* loaded) {
            engine::Director* director = engine::Director::getInstance();
            const engine::Vec2 o = director->getVisibleOrigin();
            const engine::Size v = director->getVisibleSize();
            const float height = loaded->fotoSprite()->getContentSize().height;
            if (height > 0.0f) {
                loaded->setScale(v.height * 0.5f / height);
            }
            loaded->setPosition(o.x + v.width * 0.5f, o.y + v.height * 0.25f);
            _opponentCoverReady = true;
        }),
                                    0, true, false, nullptr, "");
    if (cover) {
        // The cover stays hidden until showPlayer2Info slides it in with the opponent's panel; the
        // load callback only sizes and places it.
        cover->setVisible(false);
        _coverPanel->addChild(cover);
        _opponentCover = cover;
    }
}

void MatchupState::loadOpponentPropic() {
    const std::string& url = world()->_opponentPhotoUrl;
    if (url.empty()) {
        _opponentPhotoReady = true;
        return;
    }
    RemoteSprite* photo = RemoteSprite::createWithURL(url, kPhotoTemplate, true,
                                                      _lifeline.guard([this](RemoteSprite* loaded) {
                                                          fitStencil(loaded);
                                                          _opponentPhotoReady = true;
                                                      }),
                                                      0, true, false, nullptr, "");
    engine::Node* holder = photoHolder(_playerInfo2);
    if (photo && holder) {
        const engine::Size size = holder->getContentSize();
        photo->setPosition(size.width * 0.5f, size.height * 0.5f);
        holder->addChild(photo);
    }
}

// The data flag alone is not enough, because the requests for the pictures start only when the
// data arrives.
bool MatchupState::checkOpponentDataLoaded() const {
    return _opponentDataReady && _opponentPhotoReady && _opponentCoverReady;
}

// The gate before the start. It is entered when the question pictures are in, when there are none
// or when show_opponent_face arrives, and then by its own timer until the opponent's data is
// complete or overdue. After that it brings the opponent in and asks for the start.
void MatchupState::showPlayer2Info(float) {
    // A live host's questions come at once; the offer waits for the friend, not for them.
    if (!_wait.isWaitingForFriend()) {
        unschedule(kShowPlayNow);
    }
    World* w = world();
    if (_playerInfo2) {
        // The title is set again because the server's reply may have brought a newer one in
        // pangkatLawan since loadOpponentData ran.
        if (auto* title = dynamic_cast<engine::ui::TextBMFont*>(lookUp(_playerInfo2, "pangkat"))) {
            title->setString(w->_opponentPangkat);
        }
    }
    // The ids "a" and "b", which startNonRealtimeGame pairs with each other, skip the wait for a
    // profile and the slide of the opponent's panel.
    if (w->_opponentId != "a" && w->_opponentId != "b") {
        if (!checkOpponentDataLoaded()) {
            // An overdue profile forces all three flags, but this pass still returns below; the
            // next pass of the timer finds the data complete and goes on.
            if (_wait.opponentDataOverdue()) {
                _opponentDataReady = true;
                _opponentPhotoReady = true;
                _opponentCoverReady = true;
            }
            // The timer's own passes come through here too and must not set it up afresh.
            if (!isScheduled(kShowPlayer2Info)) {
                schedule([this](float dt) { showPlayer2Info(dt); }, 1.0f, 100, 1.0f,
                         kShowPlayer2Info);
            }
            return;
        }
        unschedule(kShowPlayer2Info);
        settleCentre();
        AnimationFactory* animations = AnimationFactory::getInstance();
        // The gate can be passed more than once, for instance by show_opponent_face after the
        // pictures; a panel already shown must not slide in again.
        if (_playerInfo2 && !_playerInfo2->isVisible()) {
            _playerInfo2->setVisible(true);
            animations->fadeIn(_playerInfo2, _playerInfo2->getPosition(), kSlide, kRate,
                               AnimationFactory::MOVE_LEFT);
        }
        if (_opponentCover && !_opponentCover->isVisible()) {
            _opponentCover->setVisible(true);
            animations->fadeIn(_opponentCover, _opponentCover->getPosition(), kSlide, kRate,
                               AnimationFactory::MOVE_LEFT);
        }
    } else {
        settleCentre();
    }
    initiateStartGame();
}

// ---- the three starts ---------------------------------------------------------------------------

void MatchupState::initChallenge() {
    World* w = world();
    w->_isRealtime = true;
    // A new game: play-now and back never act on an earlier game's id.
    w->_gameId.clear();
    // A topic "World History" gives a path that begins with /api/game/topic/World_History/player/.
    screen_kit::post(this,
                     "/api/game/topic/" + pathName(w->_topicName) + "/player/" +
                         HttpHelper::pathValue(w->_userId) + "/name/" +
                         pathName(w->_userNameShort) + "/opponent/" +
                         HttpHelper::pathValue(w->_opponentId) + "/challenge",
                     [this](const std::string& body) { onHttpInitChallenge(body); });
    showPanelLoading();
}

// waitForOpponent in the reply chooses the kind of game: true opens the channel and waits for the
// friend, false starts the asynchronous game at once. Before that, the id has to pass the digit
// check, as it becomes part of the channel's address and of later request paths.
void MatchupState::onHttpInitChallenge(const std::string& response) {
    rapidjson::Document doc;
    if (!HttpHelper::readAnswer(response, doc)) {
        backToMainMenu();
        return;
    }
    World* w = world();
    const std::string title = engine::json::text(doc, {"pangkatLawan"});
    if (!title.empty()) {
        w->_opponentPangkat = title;
    }
    const std::string gameId = engine::json::text(doc, {"gameId"});
    if (!safename::isGameId(gameId)) {
        backToMainMenu();
        return;
    }
    const rapidjson::Value* side = engine::json::stringAt(doc, {"side"});
    // Without a side in the reply the player counts as side a, the host, whose game may later be
    // turned into an asynchronous one.
    w->_isSideA = !side || std::string(side->GetString()) == "a";
    // The id and the channel have to be in World before channelAddress below builds the address
    // from them.
    w->_gameId = gameId;
    w->_gameChannel = "/" + gameId;
    const rapidjson::Value* wait = engine::json::member(doc, "waitForOpponent");
    if (!wait || !wait->IsBool()) {
        return;
    }
    if (wait->GetBool()) {
        SocketIOHelper::getInstance()->init(channelAddress(w));
        startFriendWait();
    } else {
        startNonRealtimeGame();
    }
}

void MatchupState::acceptChallengeRt() {
    showPanelLoading();
    World* w = world();
    // The id comes from a push message and goes into the channel's address.
    if (!safename::isGameId(w->_gameId)) {
        engine::logError("match set-up: the challenge's game id is not a number");
        // As for an unknown mode, leaving is put off by a frame, because this still runs inside
        // init.
        scheduleOnce([this](float) { backToMainMenu(); }, 0.0f, kLeave);
        return;
    }
    w->_gameChannel = "/" + w->_gameId;
    // The player who accepts is not the host, so the play-now button does nothing on this side.
    w->_isSideA = false;
    w->_isRealtime = true;
    // No request is sent from here; the set-up goes on when the events that init listens for
    // arrive.
    SocketIOHelper::getInstance()->init(channelAddress(w));
}

void MatchupState::loadSavedData() {
    hidePanelLoading();
    hidePanelLangsungMain();
    showPanelLoadingSoal();
    World* w = world();
    if (!safename::isGameId(w->_gameId)) {
        scheduleOnce([this](float) { backToMainMenu(); }, 0.0f, kLeave);
        return;
    }
    screen_kit::post(
        this, "/api/game/" + w->_gameId + "/player/" + HttpHelper::pathValue(w->_userId) + "/saved",
        [this](const std::string& body) { onDataLoaded(body); });
}

// Unwraps a stored game layer by layer: the reply is a JSON object, its data member is base64 over
// compressed text, and that text is again JSON with the questions, their ids and the host's
// answers and times.
void MatchupState::onDataLoaded(const std::string& response) {
    Tools* tools = Tools::getInstance();
    std::string body = response;
    tools->stripDoubleQuotes(body);
    rapidjson::Document doc;
    if (!HttpHelper::readAnswer(body, doc) || !engine::json::stringAt(doc, {"data"})) {
        backToMainMenu();
        return;
    }
    World* w = world();
    const std::string title = engine::json::text(doc, {"pangkatLawan"});
    if (!title.empty()) {
        w->_opponentPangkat = title;
    }
    rapidjson::Document game;
    // Stored data that does not decode is reported by an exception; caught here, it is logged and
    // leads to the menu instead of ending the program.
    try {
        const std::string data = tools->uncompressBase64(engine::json::text(doc, {"data"}));
        engine::json::parse(game, data, "stored game");
    } catch (const std::runtime_error& error) {
        engine::logError(std::string("match set-up: the stored game does not decode: ") +
                         error.what());
        backToMainMenu();
        return;
    }
    if (!game.IsObject()) {
        backToMainMenu();
        return;
    }
    // memberOr returns a reference, so its fallback value has to outlive the call, which a local
    // one would not.
    static const rapidjson::Value kNull;
    auto memberOr = [&game](const char* key) -> const rapidjson::Value& {
        const rapidjson::Value* value = engine::json::member(game, key);
        return value ? *value : kNull;
    };
    const std::vector<std::string> names = w->parseSoalJSON(memberOr("soal"));
    // The opponent hosted the stored game, so the player takes the other side and plays against
    // the recorded answers.
    w->_isSideA = false;
    w->_isRealtime = false;
    const rapidjson::Value& ids = memberOr("questionIds");
    w->_questionIds =
        ids.IsArray() ? tools->jsonArrToVectorString(ids) : std::vector<std::string>{};
    const rapidjson::Value& answers = memberOr("dataJawabanHost");
    const rapidjson::Value& times = memberOr("dataWaktuHost");
    // Answers and times are of use only together. If either is missing both lists are emptied, so
    // that none of an earlier game stay in World.
    if (answers.IsArray() && times.IsArray()) {
        w->parseJawabanLawan(answers, times);
    } else {
        w->_opponentAnswers.clear();
        w->_opponentTimes.clear();
    }
    if (names.empty()) {
        showPlayer2Info(0.0f);
    } else {
        loadImagesFromServer(names);
    }
}

void MatchupState::startNonRealtimeGame() {
    World* w = world();
    // These two ids play each other, whatever opponent was set before.
    if (w->_userId == "a") {
        w->_opponentId = "b";
    } else if (w->_userId == "b") {
        w->_opponentId = "a";
    }
    // The player is the host here; the reply carries the questions to onHttpStartNonRealtime.
    screen_kit::post(this,
                     "/api/nonrealtime/game/" + w->_gameId + "/topic/" + pathName(w->_topicName) +
                         "/host_id/" + HttpHelper::pathValue(w->_userId) + "/opponent/" +
                         HttpHelper::pathValue(w->_opponentId) + "/start",
                     [this](const std::string& body) { onHttpStartNonRealtime(body); });
}

void MatchupState::onHttpStartNonRealtime(const std::string& response) {
    rapidjson::Document doc;
    if (!HttpHelper::readAnswer(response, doc) || !engine::json::stringAt(doc, {"soal"})) {
        backToMainMenu();
        return;
    }
    World* w = world();
    std::vector<std::string> names;
    try {
        names =
            w->parseSoal(Tools::getInstance()->uncompressBase64(engine::json::text(doc, {"soal"})));
    } catch (const std::runtime_error& error) {
        engine::logError(std::string("match set-up: the questions do not decode: ") + error.what());
        backToMainMenu();
        return;
    }
    // The reverse of onDataLoaded: the player hosts this game. Side and kind are set only after
    // the questions have decoded, so a failed reply leaves them as they were.
    w->_isSideA = true;
    w->_isRealtime = false;
    // loadImagesFromServer would raise its loading panel even with no names, unless the offer is
    // up, so it is passed over.
    if (names.empty()) {
        showPlayer2Info(0.0f);
    } else {
        loadImagesFromServer(names);
    }
}

void MatchupState::startRealtimeGame() {
    World* w = world();
    w->_isRealtime = true;
    // With an earlier id still in place, going back during the search would make deleteGameChannel
    // cancel that earlier game.
    w->_gameId.clear();
    showPanelLoading();
    // The search ends in one of two callbacks: a match goes to onOpponentFound, the other one
    // leads to the menu. The label argument is null when the layout has a widget of another type
    // there.
    _search.start(
        this, dynamic_cast<engine::ui::TextBMFont*>(lookUp(_panelPhoneLoading, "pesan")),
        [this](const OpponentSearch::Match& match) { onOpponentFound(match); },
        [this] { backToMainMenu(); });
}

void MatchupState::onOpponentFound(const OpponentSearch::Match& match) {
    World* w = world();
    w->_gameId = match.gameId;
    w->_gameChannel = "/" + match.gameId;
    w->_isSideA = match.isSideA;
    w->_opponentId = match.opponentId;
    w->_opponentNameShort = match.opponentNameShort;
    w->_opponentPangkat = match.opponentPangkat;
    // The previous opponent's place and pictures must not appear beside the new name; the profile
    // fills them again if it has them.
    w->_opponentLocation.clear();
    w->_opponentPhotoUrl.clear();
    w->_opponentCoverUrl.clear();
    // World has to be complete by now: loadOpponentData reads the opponent's fields, and
    // channelAddress the id and the channel.
    loadOpponentData();
    SocketIOHelper::getInstance()->init(channelAddress(w));
}

// ---- question pictures --------------------------------------------------------------------------

void MatchupState::loadImagesFromServer(const std::vector<std::string>& names) {
    // The total is counted before the first request goes out. If a callback ran during the loop
    // while the total was still growing, the first picture could already match it and open the
    // gate too early. Empty names do not count: "a.png", "" and "b.png" make 2.
    _imagesTotal = 0;
    _imagesLoaded = 0;
    for (const std::string& name : names) {
        _imagesTotal += name.empty() ? 0 : 1;
    }
    // The pictures load behind an offer already made.
    if (!_wait.offerShown()) {
        showPanelLoadingSoal();
    }
    World* w = world();
    for (const std::string& name : names) {
        if (name.empty()) {
            continue;
        }
        const std::string path = w->getImagePath() + name;
        // In local mode the pictures only have to reach the texture cache. Otherwise each one is
        // fetched by a RemoteSprite, which is added as a hidden child so that it stays with the
        // screen without being seen.
        if (w->_localMode) {
            engine::TextureCache::getInstance()->addImageAsync(
                path, _lifeline.guard([this](engine::Texture2D*) { onImageLoaded(); }));
        } else if (RemoteSprite* picture = RemoteSprite::createWithURL(
                       path, "", false, _lifeline.guard([this](RemoteSprite*) { onImageLoaded(); }),
                       0, true, false, nullptr, "")) {
            picture->setVisible(false);
            addChild(picture);
        }
    }
    // With no name to load, no callback will come to open the gate.
    if (_imagesTotal == 0) {
        showPlayer2Info(0.0f);
    }
}

void MatchupState::onImageLoaded() {
    // The comparison is for equality, so of three pictures only the third callback goes on to
    // showPlayer2Info.
    if (++_imagesLoaded == _imagesTotal) {
        showPlayer2Info(0.0f);
    }
}

// ---- start agreement and countdown -------------------------------------------------------------

void MatchupState::initiateStartGame() {
    // showPlayer2Info can come here repeatedly; requestStart decides whether this call still asks
    // for the start.
    if (!_wait.requestStart()) {
        return;
    }
    // An asynchronous game has nobody to agree with and counts down at once. A live one reports to
    // the server, and countDown runs when matchup_start_countdown arrives.
    if (!world()->_isRealtime) {
        countDown();
        return;
    }
    SocketIOHelper::getInstance()->sendEventMessage("startGame", playerJson());
}

void MatchupState::countDown() {
    // The visible ready panel marks a countdown that has begun, so a repeated event ends here.
    if (!_getReadyPanel || _getReadyPanel->isVisible()) {
        return;
    }
    // The friend came: no more waiting, and the middle is the countdown's.
    _wait.startCountdown();
    unschedule(kFriendWait);
    unschedule(kShowPlayNow);
    hideCentrePanelsAtOnce(nullptr);
    _getReadyPanel->setVisible(true);
    engine::Director* director = engine::Director::getInstance();
    const float y = director->getVisibleOrigin().y + director->getVisibleSize().height * 0.5f;
    // The panel slides to the middle of the visible height and keeps its x. The clock is started
    // by the callback, so that the player does not lose seconds while the panel is still coming
    // in.
    AnimationFactory::getInstance()->fadeIn(_getReadyPanel, {_getReadyPanel->getPositionX(), y},
                                            kSlide, 5.0f, AnimationFactory::MOVE_RIGHT,
                                            [this](engine::Node*) { _countdownRunning = true; });
}

// Called for each frame since init, but it counts only between the end of the ready panel's slide
// and the change to the play screen.
void MatchupState::update(float dt) {
    if (!_countdownRunning) {
        return;
    }
    _countdown -= dt;
    if (_countdown < 0.0f) {
        // Switched off before the replace, so that a further frame of this screen cannot open the
        // play screen a second time.
        _countdownRunning = false;
        _countdown = COUNTDOWN;
        SoundHelper::getInstance()->stopBgm();
        // From here on a back press does nothing, and channelClosed is told that the screen is
        // being left.
        _leaving = true;
        navigation::replace(navigation::Route::Play);
        return;
    }
    if (auto* timer = dynamic_cast<engine::ui::TextBMFont*>(
            _getReadyPanel ? engine::ui::seekWidgetByName(_getReadyPanel, "timer") : nullptr)) {
        // Rounded up, so 2.3 seconds left show as 3 and the last second shows as 1.
        timer->setString(std::to_string(static_cast<int>(std::ceil(_countdown))));
    }
}

// ---- play now and cancelling -------------------------------------------------------------------

void MatchupState::showLangsungMainButton(float) {
    // showFriendsAnswer may make the offer before its delay is over; the pending timer would then
    // make it again.
    unschedule(kShowPlayNow);
    World* w = world();
    // Only the host can turn its own game into an asynchronous one, and only before the start.
    if (!_panelLangsungMain || !_wait.offer(w->_isSideA, !w->_gameId.empty(), countdownShown())) {
        return;
    }
    showPanel(_panelLangsungMain);
}

void MatchupState::onLangsungMainButtonClicked(Widget*, Widget::TouchEventType type) {
    World* w = world();
    if (type != Widget::TouchEventType::Ended || !w->_isRealtime || !w->_isSideA ||
        w->_gameId.empty()) {
        return;
    }
    // The offer works once; the live start asked for earlier is off: the asynchronous game
    // starts by itself.
    if (!_wait.usePlayNow()) {
        return;
    }
    unschedule(kFriendWait);
    // The asynchronous game starts only from the reply to this cancellation, so the server has
    // dropped the live game by then.
    deleteGameChannel(true);
}

// Closes the channel first and then tells the server that the live game is off. Without an id, as
// during a search, there is no game to cancel and closing the channel is all that happens.
void MatchupState::deleteGameChannel(bool startNonRealtimeAfter) {
    World* w = world();
    SocketIOHelper::getInstance()->disconnect();
    if (w->_gameId.empty()) {
        return;
    }
    const std::string path = "/api/game/cancel/topic/" + pathName(w->_topicName) + "/game/" +
                             w->_gameId + "/player/" + HttpHelper::pathValue(w->_userId);
    if (!startNonRealtimeAfter) {
        // Leaving: the request has no owner, so this screen's destructor does not cancel it and
        // the server learns that the game is off.
        screen_kit::post(nullptr, path, [](const std::string&) {});
        return;
    }
    // This request belongs to the screen, because its reply is needed to go on: unless it is a
    // refusal, the asynchronous game starts under the same game id.
    screen_kit::post(this, path, [this](const std::string& body) {
        if (!HttpHelper::isRefusal(body)) {
            hidePanelLangsungMain();
            startNonRealtimeGame();
        } else {
            backToMainMenu();
        }
    });
}

void MatchupState::onBackPressed() {
    if (_leaving) {
        return;
    }
    // Set before the calls below, so that whatever they set off, such as a closed channel, finds
    // the screen already leaving and starts no second replace.
    _leaving = true;
    _search.cancel();
    // A challenge that is off is not cancelled again: its host may be playing it alone.
    if (!_wait.cancelled()) {
        deleteGameChannel(false);
    }
    // deleteGameChannel disconnects too, but it is passed over for a challenge that is off; this
    // call covers both cases.
    SocketIOHelper::getInstance()->disconnect();
    navigation::replace(navigation::Route::MainMenu);
}

void MatchupState::startFriendWait() {
    _wait.startFriendWait();
    // Both panels get the text, since the offer may take the place of the loading panel while the
    // wait goes on.
    setText(_panelPhoneLoading, "pesan", waitingText(0));
    setText(_panelLangsungMain, "judul_main", waitingText(0));
    schedule([this](float) { onFriendWaitTick(); }, 1.0f, kFriendWait);
}

// One second of the wait for the friend. MatchupWait keeps the count and says what is due; this
// method carries it out, from the new counter text to the renewed wait for start_game on the
// channel.
void MatchupState::onFriendWaitTick() {
    SocketIOHelper* channel = SocketIOHelper::getInstance();
    const MatchupWait::Second second = _wait.tick(channel->_expectedAction == "start_game");
    if (second.showCounter) {
        const std::string counter = waitingText(_wait.secondsWaited());
        setText(_panelPhoneLoading, "pesan", counter);
        setText(_panelLangsungMain, "judul_main", counter);
    }
    if (second.unanswered) {
        showFriendsAnswer(UNANSWERED_TEXT, false);
    }
    if (second.renew) {
        channel->expectActionFromServer("start_game");
    }
}

void MatchupState::onFriendAnswered(const char* text, bool final) {
    // friendAnswered may turn the answer down, and then neither the text nor the offer changes.
    if (_wait.friendAnswered(final)) {
        showFriendsAnswer(text, final);
    }
}

void MatchupState::showFriendsAnswer(const char* text, bool final) {
    setText(_panelLangsungMain, "judul_main", text);
    if (final) {
        // The friend will not come: nothing more to wait for on the channel.
        unschedule(kFriendWait);
        SocketIOHelper::getInstance()->clearExpectingAction();
    }
    // Told at once, not under the cover of the player's own pictures still loading.
    if (_playerInfo1 && !_playerInfo1->isVisible()) {
        cancelPlayer1LoadData(0.0f);
    }
    // The answer was written on the offer's panel, so the offer is made now instead of after its
    // delay; showLangsungMainButton still checks whether it is allowed.
    showLangsungMainButton(0.0f);
}

void MatchupState::onChannelClosed() {
    World* w = world();
    // A closed channel means different things at different times, so MatchupWait is told whether
    // the screen is leaving, whether the countdown shows and whether the player is the host of a
    // challenge sent from here, who can still go on without the friend.
    switch (_wait.channelClosed(_leaving, countdownShown(), w->_gameMode == 3 && w->_isSideA)) {
    case MatchupWait::Closed::Ignored:
        break;
    case MatchupWait::Closed::Withdrawn:
        // The friend backed out after accepting: as good as a decline.
        onFriendAnswered(WITHDRAWN_TEXT, true);
        break;
    case MatchupWait::Closed::Cancelled:
        showCancelled();
        break;
    }
}

void MatchupState::showCancelled() {
    // Recorded before the disconnect below, and asked for by onBackPressed, which then sends no
    // cancel request for this game.
    _wait.cancel();
    unschedule(kFriendWait);
    unschedule(kShowPlayNow);
    // Left running, this timer could still let the opponent in a second later and ask for a start.
    unschedule(kShowPlayer2Info);
    SocketIOHelper::getInstance()->disconnect();
    // The player's own panel need not be awaited any more: the message must not sit under the
    // loading cover.
    cancelPlayer1LoadData(0.0f);
    for (const char* busy : {"Loading_pingpong", "Phone1"}) {
        if (Widget* node = lookUp(_panelPhoneLoading, busy)) {
            node->setVisible(false);
        }
    }
    setText(_panelPhoneLoading, "pesan", CANCELLED_TEXT);
    // The message takes the place of the spinner, in the middle above the button.
    if (Widget* message = lookUp(_panelPhoneLoading, "pesan")) {
        // On a panel 500 high the message sits at 310.
        message->setPositionY(_panelPhoneLoading->getContentSize().height * 0.62f);
    }
    if (auto* back =
            dynamic_cast<engine::ui::Button*>(lookUp(_panelPhoneLoading, "batal_button"))) {
        back->setTitleText(BACK_TITLE);
    }
    showPanel(_panelPhoneLoading);
    // The menu opens by itself after CANCELLED_STAY. If the player presses the button before that,
    // _leaving is set and backToMainMenu returns at once.
    scheduleOnce([this](float) { backToMainMenu(); }, CANCELLED_STAY, kLeave);
}

// The way out when the set-up fails or ends by itself. Unlike onBackPressed it sends no cancel
// request to the server.
void MatchupState::backToMainMenu() {
    if (_leaving) {
        return;
    }
    _leaving = true;
    for (Widget* panel : {_panelPhoneLoading, _panelLoadingSoal, _panelLangsungMain}) {
        if (panel) {
            panel->setVisible(false);
        }
    }
    SocketIOHelper::getInstance()->disconnect();
    navigation::replace(navigation::Route::MainMenu);
}

// ---- panels -------------------------------------------------------------------------------------

void MatchupState::setPlayerTexts(engine::Node* panel, const std::string& name,
                                  const std::string& location, const std::string& title) {
    if (!panel) {
        return;
    }
    // The pairs hold references to the caller's strings, so nothing is copied here.
    for (const auto& [key, text] : {std::pair<const char*, const std::string&>{"nama", name},
                                    {"lokasi", location},
                                    {"pangkat", title}}) {
        if (auto* label =
                dynamic_cast<engine::ui::TextBMFont*>(engine::ui::seekWidgetByName(panel, key))) {
            label->setString(text);
        } else {
            // A label that is missing or of another type is logged and passed over, and the
            // remaining texts are still set.
            engine::logError(std::string(LAYOUT) + ": no text \"" + panel->getName() + "/" + key +
                             "\"");
        }
    }
}

engine::Node* MatchupState::photoHolder(engine::Node* panel) const {
    return panel ? engine::ui::seekWidgetByName(panel, "foto") : nullptr;
}

// _shownPanel is given up at once although the panel stays visible during the fade. A showPanel in
// the meantime therefore brings it back instead of taking it as already shown.
void MatchupState::hidePanel(engine::Node* panel) {
    if (_shownPanel == panel) {
        _shownPanel = nullptr;
    }
    // A panel that has faded to opacity 0 may still count as visible; without this check it would
    // be faded out a second time.
    if (panel && panel->isVisible() && panel->getOpacity() != 0) {
        AnimationFactory::getInstance()->fadeOut(panel, kSlide, kRate, AnimationFactory::MOVE_DOWN);
    }
}

void MatchupState::showPanel(engine::Node* panel) {
    if (!panel) {
        return;
    }
    hideCentrePanelsAtOnce(panel);
    // The panel is already up or on its way, and a new slide would make it jump. This is common,
    // as several steps of the set-up ask for the same panel.
    if (_shownPanel == panel && panel->isVisible()) {
        return;
    }
    _shownPanel = panel;
    panel->setVisible(true);
    // The slide ends at the recorded home, because an interrupted slide may have left the panel
    // somewhere else.
    const auto home = _homes.find(panel);
    AnimationFactory::getInstance()->fadeIn(
        panel, home != _homes.end() ? home->second : panel->getPosition(), kSlide, kRate,
        AnimationFactory::MOVE_UP);
}

void MatchupState::hideCentrePanelsAtOnce(const engine::Node* except) {
    for (engine::Node* panel : {_panelPhoneLoading, _panelLoadingSoal, _panelLangsungMain}) {
        if (!panel || panel == except || !panel->isVisible()) {
            continue;
        }
        // The actions are stopped first; a slide still running would move the panel away again
        // after it was put back on its home.
        panel->stopAllActions();
        panel->setVisible(false);
        // init recorded a home for each of these panels that exists, so the [] finds an entry and
        // inserts none.
        panel->setPosition(_homes[panel]);
        if (_shownPanel == panel) {
            _shownPanel = nullptr;
        }
    }
}

// Brings the middle in line with what MatchupWait says, once the opponent's side is settled. For
// Clear all three panels are told to fade, and hidePanel passes over those already hidden.
void MatchupState::settleCentre() {
    switch (_wait.centre()) {
    case MatchupWait::Centre::Offer:
        showPanel(_panelLangsungMain);
        break;
    case MatchupWait::Centre::Waiting:
        showPanel(_panelPhoneLoading);
        break;
    case MatchupWait::Centre::Clear:
        hidePanelLoading();
        hidePanelLoadingSoal();
        hidePanelLangsungMain();
        break;
    }
}

// init hides the ready panel and countDown shows it, so this turns true when the countdown begins
// to slide in, before the clock runs.
bool MatchupState::countdownShown() const {
    return _getReadyPanel && _getReadyPanel->isVisible();
}

void MatchupState::setText(engine::Node* panel, const char* name, const std::string& text) {
    // The look-up takes a Widget while callers may hold a plain Node, hence the inner cast; the
    // outer one keeps a widget that is no text label from being written to.
    if (auto* label =
            dynamic_cast<engine::ui::TextBMFont*>(lookUp(dynamic_cast<Widget*>(panel), name))) {
        label->setString(text);
    }
}

void MatchupState::showPanelLoading() {
    Widget* pingpong = lookUp(_panelPhoneLoading, "Loading_pingpong");
    if (Widget* ball = lookUp(pingpong, "Image_21")) {
        // The panel can be asked for again, and without this a second endless animation would run
        // on top of the first.
        ball->stopAllActions();
        // The ball turns round outside the strip: 40 wide at scale 1 on a strip 300 wide, it
        // travels between x = -20 and x = 320. Two moves and two pauses of a second each make a
        // round of four seconds.
        const float halfWidth = ball->getContentSize().width * ball->getScaleX() * 0.5f;
        const float y = ball->getPositionY();
        const float right = pingpong->getContentSize().width + halfWidth;
        ball->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::EaseOut::create(engine::MoveTo::create(1.0f, {-halfWidth, y}), kRate),
             engine::DelayTime::create(1.0f),
             engine::EaseOut::create(engine::MoveTo::create(1.0f, {right, y}), kRate),
             engine::DelayTime::create(1.0f)})));
    }
    if (Widget* spinner = lookUp(lookUp(_panelPhoneLoading, "Phone1"), "Rotate_loading")) {
        spinner->stopAllActions();
        spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(1.0f, 360.0f)));
    }
    showPanel(_panelPhoneLoading);
}

void MatchupState::hidePanelLoading() {
    hidePanel(_panelPhoneLoading);
}

void MatchupState::showPanelLoadingSoal() {
    if (Widget* spinner = lookUp(lookUp(_panelLoadingSoal, "phone"), "loading_rotate")) {
        // Stopped first for the same reason as the ball in showPanelLoading: two endless turns at
        // once would double the speed.
        spinner->stopAllActions();
        spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(1.0f, 360.0f)));
    }
    showPanel(_panelLoadingSoal);
}

void MatchupState::hidePanelLoadingSoal() {
    hidePanel(_panelLoadingSoal);
}

void MatchupState::hidePanelLangsungMain() {
    hidePanel(_panelLangsungMain);
}

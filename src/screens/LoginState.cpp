/*
 * Takes the player from launch to the first game screen. A timed poll looks for an existing
 * Facebook session and shows the login panel if none turns up; either way getUserDataFB then reads
 * the profile. onUserDataLoaded starts the game server's login and, if wanted, the photo request,
 * whose answers may come in either order. Each finished step sets its flag and calls
 * validasiLoaded, which changes the screen only when all three flags are set. A step that fails
 * for good ends in offerLoginAgain, and the results are kept in World.
 */
#include "screens/LoginState.h"

#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/ScreenKit.h"
#include "services/AdHelper.h"
#include "services/FacebookHelper.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"

#include <rapidjson/document.h>

using engine::ui::Widget;

namespace {

// Names the scheduled poll, so that checkFbLoggedIn can stop it from within.
constexpr const char* kPollKey = "login_poll";
constexpr const char* kDefaultLocation = "Indonesia";
// The brand blue behind the overlay until the login panel shows.
constexpr engine::Color4B kBackground{47, 128, 237, 255};

std::string httpFree(std::string url) {
    Tools::getInstance()->replaceAll(url, "https", "http");
    return url;
}

} // namespace

// Wraps a callback so that it runs only while the screen exists. The wrapper holds a weak
// reference to _self, a shared cell with the screen's address; once the destructor has reset
// _self, lock() fails and the answer is dropped. Holding the cell does not keep the screen itself
// alive.
template <class F> auto LoginState::guarded(F function) {
    return [self = std::weak_ptr<LoginState*>(_self), function](int code, const std::string& text) {
        if (auto alive = self.lock()) {
            function(**alive, code, text);
        }
    };
}

engine::Scene* LoginState::createScene() {
    return screen_kit::sceneWith<LoginState>([](engine::Scene& scene, LoginState&) {
        scene.setBackgroundColor({kBackground.r, kBackground.g, kBackground.b});
    });
}

// Cuts off both kinds of Facebook callback: resetting _self silences those wrapped by guarded, and
// the stored request handles remove the apiGet ones, which capture a bare this.
LoginState::~LoginState() {
    _self.reset();
    FacebookHelper::getInstance()->deleteRequestCallbacks(_facebookRequests);
}

bool LoginState::init() {
    if (!Layer::init()) {
        return false;
    }
    const engine::Size size = engine::Director::getInstance()->getWinSize();
    addChild(engine::LayerColor::create(kBackground, size.width, size.height), -1);
    // Shown before the poll starts, so the overlay covers the wait until a session is found or the
    // panel appears.
    startLoading();
    facebookLoginInit();

    screen_kit::onBackKey(*this, [] { engine::Director::getInstance()->end(); });
    return true;
}

void LoginState::startLoading() {
    ILoadingScreen::startLoading(this);
}

void LoginState::finishLoading() {
    ILoadingScreen::finishLoading();
}

void LoginState::popLoadingSprite() {
    finishLoading();
}

// The poll ------------------------------------------------------------------------------------

void LoginState::facebookLoginInit() {
    // The interval is also passed as the delay, so the first check comes one interval after the
    // start and not at once.
    schedule([this](float dt) { checkFbLoggedIn(dt); }, POLL_INTERVAL, POLL_REPEAT, POLL_INTERVAL,
             kPollKey);
}

void LoginState::checkFbLoggedIn(float) {
    if (FacebookHelper::getInstance()->isLoggedIn()) {
        // The waiting challenge is copied into the gameplay data now, and validasiLoaded looks
        // again before it leaves, as a push may arrive during the login.
        if (GcmHelper::getInstance()->checkGcm()) {
            _nextState = "state_matchup";
            GcmHelper::getInstance()->setGameplayDataFromGcmData();
        } else {
            _nextState = "state_mainmenu";
        }
        // Without this the next tick would find the session again and start a second profile read.
        unschedule(kPollKey);
        startLoading();
        getUserDataFB();
        return;
    }
    // Counting from 0, ten failed checks bring the count to 10 and the eleventh shows the panel,
    // so POLL_REPEAT has to leave room for that many runs.
    if (_pollCount > 9) {
        unschedule(kPollKey);
        showLoginPanel();
        finishLoading();
        return;
    }
    ++_pollCount;
}

// May be called repeatedly: a button that is already there ends the call, so neither the layout
// nor the tap listener is added twice.
void LoginState::showLoginPanel() {
    if (findLoginButton()) {
        return;
    }
    if (!screen_kit::addLayout(*this, LAYOUT)) {
        return;
    }
    Widget* button = findLoginButton();
    if (!button) {
        engine::log(std::string("login: ") + LAYOUT +
                    " has no \"rootPanel/loginScreen/login_button\"");
        return;
    }
    button->addTouchEventListener(
        [this](Widget* sender, Widget::TouchEventType type) { onLoginClicked(sender, type); });
}

Widget* LoginState::findLoginButton() const {
    // By tags, as the layout contract gives them, then by names.
    auto* root = dynamic_cast<Widget*>(getChildByTag(ROOT_TAG));
    Widget* screen = root ? engine::ui::seekWidgetByTag(root, SCREEN_TAG) : nullptr;
    if (Widget* button = screen ? engine::ui::seekWidgetByName(screen, "login_button") : nullptr) {
        return button;
    }
    root = dynamic_cast<Widget*>(getChildByName("rootPanel"));
    screen = root ? engine::ui::seekWidgetByName(root, "loginScreen") : nullptr;
    return screen ? engine::ui::seekWidgetByName(screen, "login_button") : nullptr;
}

// The tap ---------------------------------------------------------------------------------------

void LoginState::onLoginClicked(Widget* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::Ended) {
        return;
    }
    startLoading();
    // Stays disabled until offerLoginAgain enables it, so a second tap cannot start a parallel
    // login.
    sender->setTouchEnabled(false);
    // A new attempt has to earn all three flags again, and it gets the full number of profile
    // reads. The profile is tried first; Facebook's login opens only if that read fails.
    _serverLoginDone = _userDataLoaded = _photoReady = false;
    _profileReads = 0;
    getUserDataFB();
}

// Also serves a failure after the poll found a session, when no panel has been built yet. The
// button is enabled explicitly because a tap disables it, and the overlay goes last, when there is
// something to tap.
void LoginState::offerLoginAgain() {
    showLoginPanel();
    if (Widget* button = findLoginButton()) {
        button->setTouchEnabled(true);
    }
    popLoadingSprite();
}

// The profile -----------------------------------------------------------------------------------

void LoginState::getUserDataFB() {
    // Counted before the answer comes, so onUserDataLoaded already sees the current read in its
    // comparison with MAX_PROFILE_READS.
    ++_profileReads;
    _facebookRequests.push_back(FacebookHelper::getInstance()->apiGet(
        "/me", {{"fields", "cover,id,location,last_name,first_name"}},
        [this](int code, const std::string& text) { onUserDataLoaded(code, text); }));
}

void LoginState::onUserDataLoaded(int code, const std::string& text) {
    // A failed or incomplete profile leads through Facebook's login and back to getUserDataFB. The
    // read count ends this loop by bringing the panel back.
    if (code != 0 || !readProfile(text)) {
        if (_profileReads >= MAX_PROFILE_READS) {
            offerLoginAgain();
        } else {
            loginToFacebook(true);
        }
        return;
    }
    World* world = World::getInstance();
    // Needs readProfile to have run, since that stores the user id in World.
    sendLoginData(world->_userId, getToken());
    _userDataLoaded = true;
    validasiLoaded();
    if (world->_loadProfilePhotos) {
        getPhotoUrl();
    } else {
        // With photos turned off there is nothing to wait for; unless this flag were set here,
        // validasiLoaded would never let the screen go.
        _photoReady = true;
        validasiLoaded();
    }
}

bool LoginState::readProfile(const std::string& text) {
    rapidjson::Document doc;
    if (!engine::json::parse(doc, text, "Graph profile")) {
        return false;
    }
    const rapidjson::Value* id = engine::json::stringAt(doc, {"id"});
    const rapidjson::Value* first = engine::json::stringAt(doc, {"first_name"});
    const rapidjson::Value* last = engine::json::stringAt(doc, {"last_name"});
    // All required fields are tested before the first write to World, so a rejected profile leaves
    // it unchanged.
    if (!id || id->GetStringLength() == 0 || !first || !last) {
        return false;
    }
    World* world = World::getInstance();
    std::string location = engine::json::text(doc, {"location", "name"});
    if (location.empty()) {
        location = kDefaultLocation;
    }
    // Keeps only the part before the first comma: "Jakarta, Indonesia" becomes "Jakarta". A comma
    // in first place is left alone, as cutting there would leave an empty location.
    const std::size_t comma = location.find(',');
    if (comma != std::string::npos && comma > 0) {
        location.resize(comma);
    }
    world->_userLocation = location;
    if (doc.HasMember("cover") && world->_loadCoverPhotos) {
        world->_userCoverUrl = httpFree(engine::json::text(doc, {"cover", "source"}));
    }
    world->setUserName(first->GetString(), last->GetString());
    world->_userId = id->GetString();
    return true;
}

// Asks at most twice in a row. If friends or location is missing after the first round, it calls
// itself with checkPermissions false, and the second round goes on with whatever was granted. An
// error code in either round brings the panel back.
void LoginState::loginToFacebook(bool checkPermissions) {
    FacebookHelper::getInstance()->login(
        _permissions, guarded([checkPermissions](LoginState& self, int code, const std::string&) {
            if (code != 0) {
                self.offerLoginAgain();
                return;
            }
            const std::string granted = FacebookHelper::getInstance()->getPermissionList();
            const bool all = granted.find("user_friends") != std::string::npos &&
                             granted.find("user_location") != std::string::npos;
            if (checkPermissions && !all) {
                self.loginToFacebook(false);
            } else {
                self.getUserDataFB();
            }
        }));
}

void LoginState::getPhotoUrl() {
    // With redirect set to false, Graph answers with JSON that holds the picture's address instead
    // of the picture itself.
    _facebookRequests.push_back(FacebookHelper::getInstance()->apiGet(
        "/me/picture", {{"width", "86"}, {"height", "86"}, {"redirect", "false"}},
        [this](int code, const std::string& text) {
            if (code == 0) {
                rapidjson::Document doc;
                engine::json::parseQuietly(doc, text);
                World::getInstance()->_userPhotoUrl =
                    httpFree(engine::json::text(doc, {"data", "url"}));
            }
            // Without a picture the game shows the placeholder photo.
            loadProfilePicture();
        }));
}

std::string LoginState::getToken() const {
    FacebookHelper* facebook = FacebookHelper::getInstance();
    return facebook->isLoggedIn() ? facebook->getAccessToken() : "";
}

// Fetches nothing: it only marks the photo step as done, whether or not an address was stored, so
// a failed photo request cannot hold up the login.
void LoginState::loadProfilePicture() {
    _photoReady = true;
    validasiLoaded();
}

// The game server's login -----------------------------------------------------------------------

void LoginState::sendLoginData(const std::string& userId, const std::string& token) {
    World* world = World::getInstance();
    world->_userId = userId;
    std::string regId = GcmHelper::getInstance()->getRegistrationId();
    // Keeps the last path segment from being empty: without a registration id the path ends in
    // "/regid/null".
    if (regId.empty()) {
        regId = "null";
    }
    // The token is a path segment: encoded, and never logged.
    const std::string path = "/api/login/user/" + HttpHelper::pathValue(userId) + "/token/" +
                             HttpHelper::pathValue(token) + "/regid/" +
                             HttpHelper::pathValue(regId);
    HttpHelper::getInstance()->addRequest(
        world->getServerAddress(path), platform::HttpMethod::Post, this,
        [this](const std::string& body) { onSendLoginData(body); }, false);
}

void LoginState::onSendLoginData(const std::string& body) {
    rapidjson::Document doc;
    // A refusal (403 with "isSuccess" false, an "error" reply, no JSON) brings the panel back.
    if (HttpHelper::readAnswer(body, doc, {"isSuccess"}) && doc["isSuccess"].IsTrue()) {
        _serverLoginDone = true;
        AdHelper* ads = AdHelper::getInstance();
        // The settings below are optional, and a missing one leaves its current value. When
        // admobEnabled is present, anything but a JSON true turns the ads off.
        if (const rapidjson::Value* admob = engine::json::member(doc, "admobEnabled")) {
            ads->_adsEnabled = admob->IsTrue();
        }
        if (const rapidjson::Value* pangkat = engine::json::stringAt(doc, {"pangkat"})) {
            World::getInstance()->_userPangkat = pangkat->GetString();
        }
        if (const rapidjson::Value* internalAds = engine::json::member(doc, "internalAds")) {
            ads->parseInternalAds(*internalAds);
        }
    } else {
        offerLoginAgain();
    }
    validasiLoaded();
}

// Leaving ---------------------------------------------------------------------------------------

void LoginState::validasiLoaded() {
    if (_leaving || !_serverLoginDone || !_userDataLoaded || !_photoReady) {
        return;
    }
    if (GcmHelper::getInstance()->checkGcm()) {
        GcmHelper::getInstance()->setGameplayDataFromGcmData();
        _leaving = navigation::replace(navigation::Route::Matchup);
    } else if (_nextState == "state_mainmenu") {
        _leaving = navigation::replace(navigation::Route::MainMenu);
    } else if (_nextState == "state_matchup") {
        _leaving = navigation::replace(navigation::Route::Matchup);
    }
}

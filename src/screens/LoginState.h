#pragma once

#include "engine/2d/Layer.h"
#include "engine/ui/Widget.h"
#include "screens/ILoadingScreen.h"
#include "screens/ScreenKit.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

// The first screen: finds out whether the player is signed in to Facebook, offers the login
// panel when not, reads the profile into World, registers the player with the game server, then
// opens the main menu, or the match set-up when a challenge push is waiting.
//
// It never waits for ever: a profile read that fails is retried once (after a Facebook login),
// then the login panel comes back with its button touchable; so does a refused server login.
class LoginState : public screen_kit::Screen<LoginState>, public ILoadingScreen {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/masuk_depan.json";
    static constexpr int ROOT_TAG = 927;
    static constexpr int SCREEN_TAG = 212;
    static constexpr float POLL_INTERVAL = 0.2f;
    static constexpr unsigned POLL_REPEAT = 10;
    // Profile reads of one attempt: the first and one automatic retry.
    static constexpr int MAX_PROFILE_READS = 2;

    static engine::Scene* createScene();
    ~LoginState() override;
    bool init() override;

    virtual void startLoading();
    void onLoading() override {}
    void finishLoading() override;

    void facebookLoginInit();
    void checkFbLoggedIn(float dt);
    void onLoginClicked(engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type);
    void getUserDataFB();
    void getPhotoUrl();
    std::string getToken() const;
    void sendLoginData(const std::string& userId, const std::string& token);
    void onSendLoginData(const std::string& body);
    void loadProfilePicture();
    void validasiLoaded();
    void popLoadingSprite();

    bool _serverLoginDone = false;
    bool _userDataLoaded = false;
    bool _photoReady = false;
    std::string _permissions = "user_friends,user_location";
    std::string _nextState = "state_mainmenu";
    int _pollCount = 0;
    int _profileReads = 0;

private:
    void onUserDataLoaded(int code, const std::string& text);
    // False when the text is not a profile with an id and both names.
    bool readProfile(const std::string& text);
    void loginToFacebook(bool checkPermissions);
    void showLoginPanel();
    engine::ui::Widget* findLoginButton() const;
    // Back to the login panel, its button touchable, no overlay: the player may try again.
    void offerLoginAgain();
    // A callback guard for the Facebook login, which has no request id to drop.
    template <class F> auto guarded(F function);

    std::vector<int> _facebookRequests;
    // Dropped by the destructor: callbacks holding it do nothing afterwards.
    std::shared_ptr<LoginState*> _self = std::make_shared<LoginState*>(this);
    bool _leaving = false;
};

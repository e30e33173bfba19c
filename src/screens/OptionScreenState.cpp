/*
 * Builds the options screen over a snapshot of the running scene and connects its widgets to their
 * handlers. A switch tap changes SoundHelper first and then redraws the switch from what
 * SoundHelper reports, so no second copy of the setting is kept here. The back key, the close
 * button and logout share _closing: the first of them to act sets it and the others then do
 * nothing, so the screen is left only once.
 */
#include "screens/OptionScreenState.h"

#include "core/SoundHelper.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/MainMenuData.h"
#include "screens/ScreenKit.h"
#include "services/FacebookHelper.h"
#include "ui/FriendItemContainer.h"

#include <string>

using engine::ui::Widget;

namespace {

// Only name is searched for; path serves the log line. A null parent gives null as well, so
// lookups can be chained and one missing panel costs its children, not the whole screen.
Widget* find(Widget* parent, const char* path, const char* name) {
    Widget* found = parent ? engine::ui::seekWidgetByName(parent, name) : nullptr;
    if (!found) {
        engine::log(std::string("options: ") + OptionScreenState::LAYOUT + " has no \"" + path +
                    "\"");
    }
    return found;
}

// The switch's user string names the frame it shows.
void showSwitch(engine::ui::ImageView* image, bool on) {
    const char* frame = on ? "on.png" : "off.png";
    if (!image) {
        return;
    }
    // The user string changes only after a successful load, so a missing frame leaves both the
    // picture's name and the log telling the truth about what was set.
    if (image->loadTexture(frame, engine::ui::ImageSource::Frame)) {
        image->setUserString(frame);
    } else {
        engine::log(std::string("options: the switch frame ") + frame + " is missing");
    }
}

} // namespace

bool OptionScreenState::init() {
    if (!Layer::init()) {
        return false;
    }
    // The screen below, still the running one, is the backdrop; the snapshot before it goes.
    World* world = World::getInstance();
    world->clearCapturedSceneTexture(true);
    if (engine::Sprite* backdrop = world->captureCurrentScene(true)) {
        addChild(backdrop);
    }

    if (Widget* root = screen_kit::addLayout(*this, LAYOUT)) {
        Widget* sound = find(root, "panel_opt/sound", "sound");
        // The cast gives null for a missing widget and for one that is not an image; showSwitch
        // and handle both accept null.
        _sfxButton =
            dynamic_cast<engine::ui::ImageView*>(find(sound, "panel_opt/sound/btn_sfx", "btn_sfx"));
        _musicButton = dynamic_cast<engine::ui::ImageView*>(
            find(sound, "panel_opt/sound/btn_musik", "btn_musik"));
        auto handle = [this](Widget* widget,
                             void (OptionScreenState::*handler)(Widget*, Widget::TouchEventType)) {
            if (widget) {
                // Touch is switched on here, so the tap does not depend on what the layout file
                // sets. The handler receives the touch type and picks out Ended itself.
                widget->setTouchEnabled(true);
                widget->addTouchEventListener(
                    [this, handler](Widget* sender, Widget::TouchEventType type) {
                        (this->*handler)(sender, type);
                    });
            }
        };
        handle(_sfxButton, &OptionScreenState::onSoundClicked);
        handle(_musicButton, &OptionScreenState::onMusicClicked);
        updateSoundButton();
        updateMusicButton();
        handle(find(root, "panel_opt/info_pemain", "info_pemain"),
               &OptionScreenState::onInfoPemainClicked);
        handle(find(root, "panel_opt/logout", "logout"), &OptionScreenState::onLogoutClicked);
        handle(find(root, "panel_opt/close_btn", "close_btn"), &OptionScreenState::onCloseClicked);
    }

    screen_kit::onBackKey(*this, [this] {
        // Without the flag, a back key after a tap on close could pop a second time and take away
        // the screen below.
        if (!_closing) {
            _closing = true;
            navigation::pop();
        }
    });
    initChallengeScreenParent();
    return true;
}

void OptionScreenState::initChallengeScreenParent() {
    _challengeParent = this;
}

void OptionScreenState::updateSoundButton() {
    showSwitch(_sfxButton, SoundHelper::getInstance()->isSoundOn());
}

void OptionScreenState::updateMusicButton() {
    showSwitch(_musicButton, SoundHelper::getInstance()->isMusicOn());
}

void OptionScreenState::onSoundClicked(Widget*, Widget::TouchEventType type) {
    if (type == Widget::TouchEventType::Ended) {
        SoundHelper::getInstance()->toggleSound();
        updateSoundButton();
    }
}

void OptionScreenState::onMusicClicked(Widget*, Widget::TouchEventType type) {
    if (type == Widget::TouchEventType::Ended) {
        SoundHelper::getInstance()->toggleMusic();
        updateMusicButton();
    }
}

void OptionScreenState::onInfoPemainClicked(Widget*, Widget::TouchEventType type) {
    if (type == Widget::TouchEventType::Ended) {
        // Set before the push, so the info page can find the player's own id when it is built.
        // This screen stays on the stack, hence no use of _closing.
        World::getInstance()->_infoUserId = World::getInstance()->_userId;
        navigation::push(navigation::Route::UserInfo);
    }
}

void OptionScreenState::onLogoutClicked(Widget*, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::Ended || _closing) {
        return;
    }
    _closing = true;
    FacebookHelper::getInstance()->logout();
    // The data goes before the login screen replaces this one, so that screen starts with no
    // player id in World.
    forgetPlayer();
    navigation::replace(navigation::Route::Login);
}

void OptionScreenState::onCloseClicked(Widget*, Widget::TouchEventType type) {
    if (type == Widget::TouchEventType::Ended && !_closing) {
        _closing = true;
        navigation::pop();
    }
}

void OptionScreenState::forgetPlayer() {
    // The menu cache and the item pools are not members of this screen, so replacing the screen
    // alone would not empty them.
    clearMainMenuCache();
    FriendItemContainer::purgePools();
    World* world = World::getInstance();
    world->_userId.clear();
    world->_infoUserId.clear();
    world->_userName.clear();
    world->_userNameShort.clear();
    world->_userPhotoUrl.clear();
    world->_userCoverUrl.clear();
    world->_userPangkat.clear();
}

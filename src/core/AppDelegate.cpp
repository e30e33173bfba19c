/*
 * Brings the game up at launch and picks its first screen. Launching sets up the view, then World,
 * then the ad helper, and last chooses the screen, because that choice reads World's _localMode.
 * Going to the background stops the director's animation and coming back starts it again.
 */
#include "core/AppDelegate.h"

#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/platform/View.h"
#include "screens/Navigation.h"
#include "services/AdHelper.h"
#include "services/HttpHelper.h"

#include <string>

engine::RenderSurfaceAttributes AppDelegate::getRenderSurfaceAttributes() const {
    return {8, 8, 8, 8, 24, 8};
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    // A view that is already set is kept; the design resolution below applies to either one.
    if (!director->getView()) {
        director->setView(engine::View::create(VIEW_NAME, {DESIGN_WIDTH, DESIGN_HEIGHT}));
    }
    director->setAnimationInterval(FRAME_INTERVAL);
    director->getView()->setDesignResolutionSize(DESIGN_WIDTH, DESIGN_HEIGHT,
                                                 engine::ResolutionPolicy::ShowAll);
    World::getInstance()->init();
    AdHelper::getInstance()->initAdmob();
    AdHelper::getInstance()->initAnalytics();
    chooseFirstScreen();
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
}

void AppDelegate::chooseFirstScreen() {
    if (World::getInstance()->_localMode) {
        navigation::replace(navigation::Route::Login);
        return;
    }
    // The callback captures nothing, so it does not depend on this object when the result arrives.
    HttpHelper::getInstance()->checkConnection([](const std::string& result) {
        engine::Director* director = engine::Director::getInstance();
        if (result == HttpHelper::CHECK_CONNECTION_SUCCESS) {
            // A failed check shows NoConnection only while the scene stack is empty; otherwise the
            // current scene stays.
            navigation::replace(navigation::Route::Login);
        } else if (director->getSceneStackSize() == 0) {
            navigation::push(navigation::Route::NoConnection);
        }
    });
}

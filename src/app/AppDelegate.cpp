/*
 * Sets up the director, the game world and the ad helper at launch, then hands over to the first
 * screen. The background and foreground hooks act on the same shared director.
 */
#include "app/AppDelegate.h"

#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/platform/View.h"
#include "screens/FirstScreen.h"
#include "services/AdHelper.h"

engine::RenderSurfaceAttributes AppDelegate::getRenderSurfaceAttributes() const {
    return {8, 8, 8, 8, 24, 8};
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    // A view that is already installed is kept, and VIEW_NAME serves only the fallback. Either way
    // getView() has something to return for the design resolution call below.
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
    first_screen::choose();
}

/*
 * Builds the no-connection screen from its layout and gives its two buttons their touch handlers;
 * a button the layout lacks is skipped. The retry handler has two paths: a screen alone on the
 * scene stack runs the start-up choice again, while a pushed one pops itself and then has the
 * request layer resend.
 */
#include "screens/NoConnectionState.h"

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/FirstScreen.h"
#include "screens/ScreenKit.h"
#include "services/HttpHelper.h"

using engine::ui::Widget;

NoConnectionState::~NoConnectionState() {
    // Covers removals that do not go through the retry button, which makes the same report itself.
    HttpHelper::getInstance()->noConnectionScreenGone();
}

bool NoConnectionState::init() {
    if (!Layer::init()) {
        return false;
    }
    Widget* root = screen_kit::addLayout(*this, LAYOUT);
    if (!root) {
        return true;
    }
    Widget* panel = engine::ui::getChildWidgetByName(root, "panel_awal");
    if (Widget* again = panel ? engine::ui::seekWidgetByName(panel, "coba_button") : nullptr) {
        again->addTouchEventListener([](Widget*, Widget::TouchEventType type) {
            if (type != Widget::TouchEventType::Ended) {
                return;
            }
            // Shown at start-up by the connection check, the screen is alone: check again.
            if (engine::Director::getInstance()->getSceneStackSize() <= 1) {
                first_screen::choose();
                return;
            }
            navigation::pop();
            HttpHelper* http = HttpHelper::getInstance();
            // Told before the resend, so the report is in place when those requests run again.
            http->noConnectionScreenGone();
            http->retryGivenUp();
        });
    }
    if (Widget* ok = panel ? engine::ui::seekWidgetByName(panel, "ok_button") : nullptr) {
        ok->addTouchEventListener([](Widget*, Widget::TouchEventType type) {
            if (type == Widget::TouchEventType::Ended) {
                engine::Director::getInstance()->end();
            }
        });
    }
    return true;
}

/*
 * Builds a modal screen: a half-transparent black layer over the whole window, the layout on top
 * of it, and a listener on the OK button that replaces the screen chain by the main menu.
 */
#include "match/ConnectionTimeoutScene.h"

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/ui/Layout.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/ScreenKit.h"

using engine::ui::Widget;

bool ConnectionTimeoutScene::init() {
    if (!Layer::init()) {
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    engine::ui::Layout* dim = engine::ui::Layout::create();
    dim->setContentSize(director->getWinSize());
    dim->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::Solid);
    dim->setBackGroundColor({0, 0, 0});
    dim->setBackGroundColorOpacity(128);
    dim->setTouchEnabled(true);
    // A touch that misses the layout's own widgets ends at this layer instead of reaching the
    // screen below, which stays alive when this one is pushed.
    dim->setSwallowTouches(true);
    addChild(dim);

    Widget* root = screen_kit::addLayout(*this, LAYOUT);
    if (!root) {
        return true;
    }
    Widget* panel = engine::ui::getChildWidgetByName(root, "panel_awal");
    Widget* ok = panel ? engine::ui::seekWidgetByName(panel, "ok_button") : nullptr;
    if (!ok) {
        engine::logError(std::string(LAYOUT) + ": no panel_awal/ok_button");
        return true;
    }
    ok->addTouchEventListener(
        [](Widget* sender, Widget::TouchEventType type) { onOkButtonClicked(sender, type); });
    return true;
}

void ConnectionTimeoutScene::onOkButtonClicked(Widget*, Widget::TouchEventType type) {
    // A touch also reports how it begins and moves; acting on Ended alone makes one tap one
    // replace.
    if (type == Widget::TouchEventType::Ended) {
        navigation::replace(navigation::Route::MainMenu);
    }
}

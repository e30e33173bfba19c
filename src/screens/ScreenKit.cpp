/*
 * Helpers that the screens share for loading layouts, finding widgets, handling the back key,
 * showing a snapshot as backdrop and posting to the game server. Layout helpers return null on
 * failure and leave the decision to the caller. Requests are tied to the screen that posts them:
 * post passes it on as owner, and dropRequests deletes by that same owner.
 */
#include "screens/ScreenKit.h"

#include "core/World.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "services/HttpHelper.h"
#include "ui/ScreenHeader.h"

namespace screen_kit {

// Acts when the key is released and ignores other keys. The callback is moved into the listener,
// so whatever it captures must stay valid as long as the listener does.
void onBackKey(engine::Node& screen, std::function<void()> onBack) {
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [onBack = std::move(onBack)](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Back) {
            onBack();
        }
    };
    screen.getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, &screen);
}

engine::ui::Widget* lookUp(engine::Node* root, const char* layout, const std::string& path) {
    // Only the last part of the path is searched for: "panel_opt/close_btn" gives "close_btn".
    // Without a slash, rfind returns npos, and adding 1 wraps to 0, so the whole text is the name.
    // Where a name may occur twice, pass the nearest parent as root.
    const std::string name = path.substr(path.rfind('/') + 1);
    engine::ui::Widget* widget = root ? engine::ui::seekWidgetByName(root, name) : nullptr;
    if (!widget) {
        engine::logError(std::string(layout) + ": no widget \"" + path + "\"");
    }
    return widget;
}

engine::ui::Widget* stackList(engine::ui::ScrollView& scrollView, const char* layout) {
    scrollView.setLayoutType(engine::ui::Layout::Type::Vertical);
    scrollView.setBounceEnabled(true);
    engine::ui::Widget* content = lookUp(&scrollView, layout, "scrollview/isi_scrollview");
    if (auto* stacked = dynamic_cast<engine::ui::Layout*>(content)) {
        stacked->setLayoutType(engine::ui::Layout::Type::Vertical);
        // Anchored at its top left corner, the content grows downwards and to the right from
        // there.
        stacked->setAnchorPoint({0.0f, 1.0f});
    }
    return content;
}

void addSnapshotBackdrop(engine::Node& screen) {
    engine::Sprite* captured = World::getInstance()->getCapturedSceneTexture();
    if (!captured || !captured->getTexture()) {
        return;
    }
    // A second sprite on the same texture leaves the sprite held by World where it is. The order
    // -1 puts the backdrop behind children of order 0, even those added earlier.
    engine::Sprite* backdrop = engine::Sprite::createWithTexture(captured->getTexture());
    backdrop->setPosition(captured->getPosition());
    screen.addChild(backdrop, -1);
}

void openOptions() {
    // Captured before the push, while the calling screen is still the running one.
    World::getInstance()->captureCurrentScene(true);
    navigation::push(navigation::Route::Options);
}

void addOptionsAction(engine::ui::Button& button, float rightEdge) {
    ScreenHeader::styleOptionsButton(button, rightEdge);
    button.addTouchEventListener([](engine::ui::Widget*, engine::ui::Widget::TouchEventType type) {
        if (type == engine::ui::Widget::TouchEventType::Ended) {
            openOptions();
        }
    });
}

engine::ui::Widget* addLayout(engine::Node& screen, const char* layout) {
    engine::ui::Widget* root = engine::ui::LayoutLoader::loadFile(layout);
    if (root) {
        screen.addChild(root);
    }
    return root;
}

void post(engine::Node* owner, const std::string& path,
          std::function<void(const std::string& body)> onReply) {
    HttpHelper::getInstance()->addRequest(World::getInstance()->getServerAddress(path),
                                          platform::HttpMethod::Post, owner, std::move(onReply),
                                          true);
}

void dropRequests(engine::Node& screen) {
    HttpHelper::getInstance()->deleteAllRequestsForObject(&screen);
}

} // namespace screen_kit

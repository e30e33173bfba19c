/*
 * Builds and styles the parts of a screen's top bar: back button, options button, player badge and
 * background colour. The functions keep no state between calls; the nodes they add belong to the
 * bar or screen passed in, and the back button is found again by its name. Places are worked out
 * from the edge the caller gives plus EDGE_MARGIN.
 */
#include "ui/ScreenHeader.h"

#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "services/FacebookHelper.h"
#include "ui/RemotePictures.h"
#include "ui/TopicContentItem.h"

#include <algorithm>

namespace {

constexpr const char* BOX_FRAME = "kotak.png";
constexpr const char* CHEVRON_FRAME = "panahkanan.png";
constexpr float BACK_WIDTH = 64.0f;
// The headers of the list screens.
constexpr float HEADER_HEIGHT = 90.0f;
constexpr float TITLE_SCALE = 0.5f;
// Room on each side of the title, so it counts twice in the button's width.
constexpr float TITLE_PADDING = 18.0f;
constexpr float PHOTO_SIZE = 54.0f;
constexpr float PRESSED_SCALE = 0.05f;
constexpr engine::Color3B WHITE{255, 255, 255};

// Returns null when the button cannot be created, which the caller has to test. The nine-slice
// setting lets the picture take on whatever size is set later.
engine::ui::Button* makeBox() {
    engine::ui::Button* button =
        engine::ui::Button::create(BOX_FRAME, "", "", engine::ui::ImageSource::Frame);
    if (button) {
        button->setScale9Enabled(true);
        button->setColor(ScreenHeader::BUTTON_COLOR);
        button->setPressedScale(PRESSED_SCALE);
    }
    return button;
}

void setWhiteTitle(engine::ui::Button& button, const std::string& text, float scale) {
    // The text, colour and scale are set only once the font has loaded.
    if (button.setTitleFontName(TopicContentItem::BOLD_FONT)) {
        button.setTitleText(text);
        button.setTitleColor(WHITE);
        button.setTitleScale(scale);
    }
}

} // namespace

engine::ui::Button* ScreenHeader::addBackButton(engine::Node& bar, float leftEdge,
                                                std::function<void()> onBack) {
    return addBackButton(bar, leftEdge, bar.getContentSize().height / 2, std::move(onBack));
}

engine::ui::Button* ScreenHeader::addBackButton(engine::Node& parent, float leftEdge, float centreY,
                                                std::function<void()> onBack) {
    engine::ui::Button* button = makeBox();
    if (!button) {
        return nullptr;
    }
    button->setName(BACK_BUTTON);
    button->setContentSize({BACK_WIDTH, BUTTON_HEIGHT});
    // The position is the button's centre, so half the width is added to put its left side at the
    // margin.
    button->setPosition(leftEdge + EDGE_MARGIN + BACK_WIDTH / 2, centreY);
    // The arrow is the forward chevron of the list rows, turned to point back.
    if (engine::Sprite* arrow = engine::Sprite::createWithSpriteFrameName(CHEVRON_FRAME)) {
        // The negative scale mirrors the picture.
        arrow->setScaleX(-1.0f);
        arrow->setPosition(BACK_WIDTH / 2 - 2.0f, BUTTON_HEIGHT / 2 + 1.0f);
        button->addChild(arrow);
    }
    button->addTouchEventListener(
        [onBack = std::move(onBack)](engine::ui::Widget*, engine::ui::Widget::TouchEventType type) {
            // Reacts to the end of a touch, not to its start or movement; an empty onBack is
            // ignored.
            if (type == engine::ui::Widget::TouchEventType::Ended && onBack) {
                onBack();
            }
        });
    parent.addChild(button);
    return button;
}

engine::ui::Button* ScreenHeader::addLoadingBack(engine::Node& screen, int z,
                                                 std::function<void()> onBack) {
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    // The centre lies half a header below the visible top: with origin 0 and a visible height of
    // 960 that is 960 - 45 = 915. The values are used as coordinates of the screen node, which
    // therefore has to sit at the scene's origin.
    engine::ui::Button* button = addBackButton(
        screen, origin.x, origin.y + visible.height - HEADER_HEIGHT / 2, std::move(onBack));
    if (button) {
        button->setLocalZOrder(z);
    }
    return button;
}

void ScreenHeader::dropLoadingBack(engine::Node& screen) {
    // Relies on the name given in addBackButton; without such a child nothing happens.
    if (engine::Node* button = screen.getChildByName(BACK_BUTTON)) {
        button->removeFromParentAndCleanup(true);
    }
}

void ScreenHeader::styleOptionsButton(engine::ui::Button& button, float rightEdge) {
    if (button.loadTextureNormal(BOX_FRAME, engine::ui::ImageSource::Frame)) {
        button.setScale9Enabled(true);
    }
    button.setColor(BUTTON_COLOR);
    button.setPressedScale(PRESSED_SCALE);
    // The title comes before the width, which is measured from it.
    setWhiteTitle(button, OPTIONS_TEXT, TITLE_SCALE);
    float width = button.getContentSize().width;
    if (const engine::Label* title = button.getTitleLabel()) {
        // The label's size is unscaled, hence the factor: a title 120 wide gives 60 + 36 = 96.
        // Without a label the button keeps its present width.
        width = title->getContentSize().width * TITLE_SCALE + 2 * TITLE_PADDING;
    }
    button.setContentSize({std::round(width), BUTTON_HEIGHT});
    // Uses the new width, so it follows the resize. The anchor decides how much of the button lies
    // to the right of its position: at anchor 0.5 and width 96 it is moved 48 to the left, at
    // anchor 1 not at all.
    button.setPositionX(rightEdge - EDGE_MARGIN -
                        button.getContentSize().width * (1.0f - button.getAnchorPoint().x));
}

engine::Node* ScreenHeader::addPlayerBadge(engine::Node& bar, float leftEdge,
                                           const std::string& name, const std::string& photoUrl) {
    engine::Node* badge = engine::Node::create();
    badge->setName(PLAYER_BADGE);
    const float height = bar.getContentSize().height;
    // The badge sits at mid-height of the bar, so children at y = 0 are centred on that line.
    badge->setPosition(leftEdge + EDGE_MARGIN, height / 2);
    float x = 0.0f;
    if (!photoUrl.empty()) {
        if (engine::Node* photo =
                remote_pictures::loadProfilePicture(photoUrl, FacebookHelper::SMALL, true)) {
            photo->setPosition(PHOTO_SIZE / 2, 0.0f);
            badge->addChild(photo);
            // Moves the name to 64, past the photo and a gap of 10; without a photo address or a
            // picture node the name starts at 0.
            x = PHOTO_SIZE + 10.0f;
        }
    }
    if (engine::Label* label = engine::Label::createWithBMFont(TopicContentItem::BOLD_FONT, name)) {
        label->setName("player_name");
        label->setAnchorPoint({0.0f, 0.5f});
        label->setScale(TITLE_SCALE);
        label->setColor(WHITE);
        label->setPosition(x, 0.0f);
        badge->addChild(label);
    }
    bar.addChild(badge);
    return badge;
}

void ScreenHeader::setBandColor(engine::Node& screen, const engine::Color3B& color) {
    // Climbs from the screen itself to the nearest scene. A screen not yet attached to one changes
    // nothing, so call this after it has been added.
    for (engine::Node* node = &screen; node; node = node->getParent()) {
        if (auto* scene = dynamic_cast<engine::Scene*>(node)) {
            scene->setBackgroundColor(color);
            return;
        }
    }
}

/*
 * Shared building blocks of the rows and info panels. Subclasses look up a template's named
 * children with templateChild and pass them to the add functions, which create a new element, copy
 * the place's look and attach it to the item. The template's own widgets are only read. Taps run
 * the handler given to onTapEnded, and report hands the item to its callback.
 */
#include "ui/TopicContentItem.h"

#include "core/World.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/WidgetLookup.h"

using engine::ui::Widget;

void onTapEnded(Widget& widget, std::function<void()> onTap) {
    widget.addTouchEventListener([onTap = std::move(onTap)](Widget*, Widget::TouchEventType type) {
        if (type == Widget::TouchEventType::Ended) {
            onTap();
        }
    });
}

// A null template is allowed: it is logged with an empty name and gives null, like a missing
// child.
Widget* TopicContentItem::templateChild(engine::Node* itemTemplate, const char* child) const {
    Widget* found = itemTemplate ? engine::ui::getChildWidgetByName(itemTemplate, child) : nullptr;
    if (!found) {
        engine::log(std::string(itemKind()) + ": template \"" +
                    (itemTemplate ? itemTemplate->getName() : std::string()) +
                    "\" has no child \"" + child + "\"; that part is left out");
    }
    return found;
}

// Anchor and size are not copied; a caller that needs them sets them itself.
void TopicContentItem::copyLook(engine::Node& to, const engine::Node& from) {
    to.setPosition(from.getPosition());
    to.setScaleX(from.getScaleX());
    to.setScaleY(from.getScaleY());
    to.setColor(from.getColor());
}

engine::Label* TopicContentItem::addLabel(const char* font, const std::string& text,
                                          const engine::Node& place) {
    engine::Label* label = engine::Label::createWithBMFont(font, text);
    if (!label) {
        return nullptr;
    }
    copyLook(*label, place);
    // With its anchor at the lower left corner, the text grows to the right from the template's
    // position, whatever its length.
    label->setAnchorPoint({0.0f, 0.0f});
    addChild(label);
    return label;
}

engine::ui::Button* TopicContentItem::addFillingButton(const char* frame, const engine::Size& size,
                                                       std::function<void()> onTap) {
    engine::ui::Button* button =
        engine::ui::Button::create(frame, "", "", engine::ui::ImageSource::Frame);
    if (!button) {
        // A missing frame still yields a button, because the rows take their size and their taps
        // from it.
        button = engine::ui::Button::create();
    }
    button->setScale9Enabled(true);
    button->setTouchEnabled(true);
    button->setContentSize(size);
    button->setPosition(size.width * 0.5f, size.height * 0.5f);
    onTapEnded(*button, std::move(onTap));
    addChild(button);
    return button;
}

engine::Sprite* TopicContentItem::addIcon(const std::string& iconName, const engine::Node& logo,
                                          bool fitWidth) {
    engine::Sprite* icon = engine::Sprite::create();
    const std::string path = World::getInstance()->getIconPath(iconName);
    bool shown = false;
    if (!path.empty()) {
        // A texture already in the cache is used directly; otherwise the sprite tries to load the
        // path, and its result decides whether there is a picture to scale.
        if (engine::Texture2D* cached =
                engine::TextureCache::getInstance()->getTextureForKey(path)) {
            icon->setTexture(cached);
            shown = true;
        } else {
            shown = icon->setTexture(path);
        }
    }
    icon->setPosition(logo.getPosition());
    if (shown) {
        const float width = icon->getContentSize().width;
        if (fitWidth && width > 0.0f) {
            // A logo 80 wide at scale 0.5 and a picture 160 wide give 40 / 160 = 0.25. One factor
            // for both axes keeps the picture's proportions, and the width check avoids a division
            // by zero.
            icon->setScale(logo.getContentSize().width * logo.getScaleX() / width);
        } else if (!fitWidth) {
            icon->setScaleX(logo.getScaleX());
            icon->setScaleY(logo.getScaleY());
        }
    }
    addChild(icon);
    return icon;
}

void TopicContentItem::addArrow(engine::Node* itemTemplate) {
    if (engine::Node* arrow = templateChild(itemTemplate, "panah")) {
        if (engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(ARROW_FRAME)) {
            copyLook(*sprite, *arrow);
            addChild(sprite);
        }
    }
}

void TopicContentItem::report() {
    if (_callback) {
        // The callback may remove the item from its parent; this extra reference keeps it from
        // being destroyed before the call returns.
        const engine::RefPtr<TopicContentItem> keep(this);
        _callback(this);
    }
}

/*
 * Builds a topic row from a template and opens the topic's subtopic screen on a tap. The filling
 * button is made first, as the row's size is read from it, and the labels, icon and arrow are
 * added after it.
 */
#include "ui/TopicItem.h"

#include "core/World.h"
#include "engine/base/Create.h"
#include "flow/Navigation.h"

TopicItem* TopicItem::create() {
    return engine::createInstance<TopicItem>();
}

bool TopicItem::initItem(const std::string& name, const std::string& iconName, int index,
                         engine::Node* itemTemplate) {
    if (!itemTemplate) {
        return false;
    }
    _name = name;
    _index = index;

    _button =
        addFillingButton(BUTTON_FRAME, itemTemplate->getContentSize(), [this] { onClicked(); });
    _button->setColor(itemTemplate->getColor());
    if (engine::Node* title = templateChild(itemTemplate, "judul")) {
        addLabel(BOLD_FONT, name, *title);
    }
    if (engine::Node* logo = templateChild(itemTemplate, "logo_topik")) {
        addIcon(iconName, *logo, true);
    }
    addArrow(itemTemplate);
    setContentSize({getWidth(), getHeight()});
    return true;
}

// Valid only after initItem has set _button; the same goes for getHeight.
float TopicItem::getWidth() const {
    return _button->getContentSize().width;
}

float TopicItem::getHeight() const {
    return _button->getContentSize().height;
}

void TopicItem::onClicked() {
    // The name is stored before the push, so it is already in World when the subtopic screen is
    // opened.
    World::getInstance()->_topicName = _name;
    navigation::push(navigation::Route::SubTopicSelect);
}

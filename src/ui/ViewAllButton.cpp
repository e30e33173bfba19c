/*
 * Builds one tappable list row from a template node, reading the template's size, colour and named
 * children. initItem has to succeed before getWidth or getHeight is called, because both read the
 * button it creates.
 */
#include "ui/ViewAllButton.h"

#include "engine/base/Create.h"

ViewAllButton* ViewAllButton::create() {
    return engine::createInstance<ViewAllButton>();
}

bool ViewAllButton::initItem(const std::string& text, const std::string& iconName, int index,
                             engine::Node* itemTemplate, Callback callback) {
    if (!itemTemplate) {
        // Nothing has been stored or added yet, so a refused item still has a null button.
        return false;
    }
    _callback = std::move(callback);
    _name = text;
    _index = index;

    _button = addFillingButton(LIST_FRAME, itemTemplate->getContentSize(), [this] { report(); });
    _button->setColor(itemTemplate->getColor());
    if (engine::Node* title = templateChild(itemTemplate, "judul")) {
        addLabel(LIGHT_FONT, text, *title);
    }
    if (!iconName.empty()) {
        if (engine::Node* logo = templateChild(itemTemplate, "logo_topik")) {
            addIcon(iconName, *logo, false);
        }
    }
    addArrow(itemTemplate);
    // Must follow addFillingButton, since the size is read back from the button.
    setContentSize({getWidth(), getHeight()});
    return true;
}

float ViewAllButton::getWidth() const {
    return _button->getContentSize().width;
}

float ViewAllButton::getHeight() const {
    return _button->getContentSize().height;
}

#include "ui/SubInfoPanels.h"

#include "engine/base/Create.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"

namespace {

constexpr const char* BUTTON_NAMES[2] = {"mulai_button", "ranking_button"};

} // namespace

bool TwoButtonSubPanel::initPanel(int index, engine::Node* itemTemplate, Callback callback) {
    if (!itemTemplate) {
        return false;
    }
    _callback = std::move(callback);
    _index = index;
    setBackGroundImage(LIST_FRAME, engine::ui::ImageSource::Frame);
    setBackGroundImageScale9Enabled(true);
    setContentSize(itemTemplate->getContentSize());

    engine::Node* first = templateChild(itemTemplate, BUTTON_NAMES[0]);
    engine::Node* second = templateChild(itemTemplate, BUTTON_NAMES[1]);
    const engine::Color3B tint = first ? first->getColor() : engine::Color3B(255, 255, 255);
    if (first) {
        addButton(0, *first, tint);
    }
    if (second) {
        addButton(1, *second, tint);
    }
    return true;
}

void TwoButtonSubPanel::addButton(int button, engine::Node& place, const engine::Color3B& tint) {
    engine::ui::Button* widget =
        engine::ui::Button::create(BUTTON_FRAME, "", "", engine::ui::ImageSource::Frame);
    if (!widget) {
        return;
    }
    widget->setName(BUTTON_NAMES[button]);
    widget->setScale9Enabled(true);
    widget->setTouchEnabled(true);
    widget->setContentSize(place.getContentSize());
    widget->setAnchorPoint(place.getAnchorPoint());
    widget->setPosition(place.getPosition());
    widget->setColor(tint);
    onTapEnded(*widget, [this, button] { onClickedButton(button); });
    addChild(widget);

    engine::Node* label = templateChild(&place, "label");
    const auto* text = dynamic_cast<engine::ui::TextBMFont*>(label);
    if (engine::Label* shown = makeLabel(buttonText(button, text ? text->getString() : ""))) {
        if (label) {
            copyLook(*shown, *label);
        }
        widget->addChild(shown);
    }
}

engine::Label* TwoButtonSubPanel::makeLabel(const std::string& text) const {
    return engine::Label::createWithBMFont(BOLD_FONT, text);
}

void TwoButtonSubPanel::onClickedButton(int button) {
    _clickedButton = button;
    report();
}

SubTopicInfoPanel* SubTopicInfoPanel::create() {
    return engine::createInstance<SubTopicInfoPanel>();
}

std::string SubTopicInfoPanel::buttonText(int, const std::string& templateText) const {
    return templateText;
}

engine::Label* SubTopicInfoPanel::makeLabel(const std::string& text) const {
    return engine::Label::createWithBMFont(BOLD_FONT, text, engine::TextAlign::Left, 0.0f,
                                           engine::Vec2(-2.0f, -2.0f));
}

InvitationSubItem* InvitationSubItem::create() {
    return engine::createInstance<InvitationSubItem>();
}

std::string InvitationSubItem::buttonText(int button, const std::string&) const {
    return button == 0 ? "Terima" : "Tolak";
}

ReportSubItem* ReportSubItem::create() {
    return engine::createInstance<ReportSubItem>();
}

std::string ReportSubItem::buttonText(int button, const std::string&) const {
    return button == 0 ? "Ulang" : "Tinjau";
}

/*
 * Builds the box of buttons that opens under a list row. initPanel takes size and places from a
 * template and makes the buttons through addButton, which asks the virtual buttonText and
 * makeLabel for the parts that differ between panels; initPanel gets the colours from buttonColor.
 * A tap stores the button's number and then runs the callback, which can read the number back from
 * the panel. The subtopic panel adds a third button and then shares out the row again.
 */
#include "ui/SubInfoPanels.h"

#include "engine/base/Create.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by button number. The first two names serve both to find the template's children and to
// name the finished buttons; the third only names a button, as no template child is looked up for
// it.
constexpr const char* BUTTON_NAMES[3] = {"mulai_button", "ranking_button", "acak_button"};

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
    // Both buttons start from the first one's colour, so a template without the first child gives
    // the second button white.
    const engine::Color3B tint = first ? first->getColor() : engine::Color3B{255, 255, 255};
    if (first) {
        addButton(0, *first, buttonColor(0, tint));
    }
    if (second) {
        addButton(1, *second, buttonColor(1, tint));
    }
    // The extra button borrows the first place and the row is measured between the two, so both
    // template children must exist.
    if (first && second) {
        addMoreButtons(*first, tint);
    }
    return true;
}

void TwoButtonSubPanel::addMoreButtons(engine::Node&, const engine::Color3B&) {
}

engine::Color3B TwoButtonSubPanel::buttonColor(int, const engine::Color3B& tint) const {
    return tint;
}

engine::ui::Button* TwoButtonSubPanel::addButton(int button, engine::Node& place,
                                                 const engine::Color3B& tint) {
    engine::ui::Button* widget =
        engine::ui::Button::create(BUTTON_FRAME, "", "", engine::ui::ImageSource::Frame);
    if (!widget) {
        return nullptr;
    }
    widget->setName(BUTTON_NAMES[button]);
    widget->setScale9Enabled(true);
    widget->setTouchEnabled(true);
    widget->setContentSize(place.getContentSize());
    widget->setAnchorPoint(place.getAnchorPoint());
    widget->setPosition(place.getPosition());
    widget->setColor(tint);
    // The number is captured by value, so one handler serves each button and onClickedButton
    // learns which was tapped.
    onTapEnded(*widget, [this, button] { onClickedButton(button); });
    addChild(widget);

    engine::Node* label = templateChild(&place, "label");
    const auto* text = dynamic_cast<engine::ui::TextBMFont*>(label);
    // The template's text is only a suggestion to buttonText. Without a "label" child it is empty,
    // but a label is still made, so panels with fixed texts keep them and only the copied look is
    // lost.
    if (engine::Label* shown = makeLabel(buttonText(button, text ? text->getString() : ""))) {
        if (label) {
            copyLook(*shown, *label);
        }
        widget->addChild(shown);
    }
    return widget;
}

engine::Label* TwoButtonSubPanel::makeLabel(const std::string& text) const {
    return engine::Label::createWithBMFont(BOLD_FONT, text);
}

// The number is stored before report, because the callback reads it through getClickedButton
// during that call.
void TwoButtonSubPanel::onClickedButton(int button) {
    _clickedButton = button;
    report();
}

SubTopicInfoPanel* SubTopicInfoPanel::create() {
    return engine::createInstance<SubTopicInfoPanel>();
}

// Button 2 is built from the first button's place, so templateText holds the first button's words
// here and has to be replaced.
std::string SubTopicInfoPanel::buttonText(int button, const std::string& templateText) const {
    return button == RANDOM_OPPONENT_BUTTON ? RANDOM_OPPONENT_TEXT : templateText;
}

// The row of the two template buttons, from the left edge of the first to the right edge of the
// second, holds three equal buttons on whole points with the template's gap between them; the
// labels keep their place across the button and shrink alike when one would not fit.
void SubTopicInfoPanel::addMoreButtons(engine::Node& firstPlace, const engine::Color3B& tint) {
    engine::Node* first = getChildByName(BUTTON_NAMES[0]);
    engine::Node* second = getChildByName(BUTTON_NAMES[1]);
    engine::Node* random = addButton(RANDOM_OPPONENT_BUTTON, firstPlace, tint);
    if (!first || !second || !random) {
        return;
    }
    auto left = [](const engine::Node* n) {
        return n->getPositionX() - n->getContentSize().width * n->getAnchorPoint().x;
    };
    // Both edges are taken from the buttons' unchanged sizes, before the loop below resizes them.
    // For a first button from 20 to 220 and a second from 240 to 440, start is 20, end 440 and gap
    // 20. Overlapping buttons count as gap 0.
    const float start = left(first);
    const float end = left(second) + second->getContentSize().width;
    const float gap = std::max(0.0f, left(second) - (start + first->getContentSize().width));
    // With those numbers: floor((420 - 40) / 3) = 126. The step is then round((420 - 126) / 2) =
    // 147, which puts the left edges at 20, 167 and 314, and the last button ends at 440 again.
    const float width = std::floor((end - start - 2.0f * gap) / 3.0f);
    if (width <= 0.0f) {
        return;
    }
    const float step = std::round((end - start - width) / 2.0f);
    constexpr float kLabelMargin = 12.0f;
    // Left to right on screen, which differs from the button numbers: button 2 stands between 0
    // and 1.
    engine::Node* order[] = {first, random, second};
    float labelScale = 1.0f;
    for (int i = 0; i < 3; ++i) {
        engine::Node* button = order[i];
        const float oldWidth = button->getContentSize().width;
        button->setContentSize({width, button->getContentSize().height});
        button->setPositionX(start + static_cast<float>(i) * step +
                             width * button->getAnchorPoint().x);
        for (engine::Node* label : button->getChildren()) {
            if (oldWidth > 0.0f) {
                // Keeps the label's relative place: x = 100 in a button 200 wide becomes 63 in one
                // 126 wide. The old width has to be read before setContentSize.
                label->setPositionX(label->getPositionX() * width / oldWidth);
            }
            const float shown = label->getContentSize().width * label->getScaleX();
            // The smallest factor wins. A label 136 wide in a button of 126 has 126 - 24 = 102 to
            // fill, so labelScale drops to 0.75.
            if (shown > width - 2.0f * kLabelMargin) {
                labelScale = std::min(labelScale, (width - 2.0f * kLabelMargin) / shown);
            }
        }
    }
    // A second pass, since the common factor is known only after all three buttons have been
    // measured.
    for (engine::Node* button : order) {
        for (engine::Node* label : button->getChildren()) {
            label->setScale(label->getScaleX() * labelScale);
        }
    }
}

// Applies to all three buttons of this panel, because addButton makes each label through this
// virtual call.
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

// Only the refusal departs from the template's colour; button 0 keeps the tint.
engine::Color3B InvitationSubItem::buttonColor(int button, const engine::Color3B& tint) const {
    return button == 1 ? REFUSE_COLOR : tint;
}

ReportSubItem* ReportSubItem::create() {
    return engine::createInstance<ReportSubItem>();
}

std::string ReportSubItem::buttonText(int button, const std::string&) const {
    return button == 0 ? "Ulang" : "Tinjau";
}

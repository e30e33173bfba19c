#pragma once

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"

#include <functional>
#include <string>

// The base of every panel row and info sub-panel. An item copies the look of a template widget
// of the screen's layout: the positions, scales and colours of the template's named children.
// It only reports taps to its callback; the panel decides what they mean.
//
// A template child the item needs but does not find leaves that one element out, with one log
// line naming the item, the template and the child.
class TopicContentItem : public engine::ui::Layout {
public:
    using Callback = std::function<void(engine::Node* sender)>;

    static constexpr const char* BOLD_FONT = "Brenvia_fin/centrale_bold.fnt";
    static constexpr const char* LIGHT_FONT = "Brenvia_fin/centrale_light.fnt";
    static constexpr const char* BUTTON_FRAME = "kotak.png";
    static constexpr const char* LIST_FRAME = "list.png";
    static constexpr const char* ARROW_FRAME = "panahkanan.png";

    virtual float getWidth() const = 0;
    virtual float getHeight() const = 0;

    int getIndex() const { return _index; }
    void setIndex(int index) { _index = index; }
    bool isExpanded() const { return _isExpanded; }
    void setExpanded(bool expanded) { _isExpanded = expanded; }
    const std::string& getName() const { return _name; }

protected:
    // The template's direct child of that name; null, with one log line, when it is missing.
    engine::ui::Widget* templateChild(engine::Node* itemTemplate, const char* child) const;
    // Position, scale and colour of `from`.
    static void copyLook(engine::Node& to, const engine::Node& from);
    // A label at the template child's place, with its colour and scale and anchor (0, 0).
    engine::Label* addLabel(const char* font, const std::string& text, const engine::Node& place);
    // A touch-enabled nine-slice button of `frame`, sized `size`, filling the item; its handler
    // runs on the ended phase of a tap only.
    engine::ui::Button* addFillingButton(const char* frame, const engine::Size& size,
                                         std::function<void()> onTap);
    // The topic icon at World::getIconPath of the name, at the place of `logo`: scaled to its
    // width, or with its scale. An icon that is not available yet draws nothing.
    engine::Sprite* addIcon(const std::string& iconName, const engine::Node& logo, bool fitWidth);
    // The arrow at the place of the template's "panah", in its colour.
    void addArrow(engine::Node* itemTemplate);
    // The class name in log lines.
    virtual const char* itemKind() const = 0;
    // Calls the callback with the item, which stays alive during the call.
    void report();

    int _index = 0;
    bool _isExpanded = false;
    std::string _name;
    Callback _callback;
};

// Runs `onTap` on the ended phase of a tap on the widget.
void onTapEnded(engine::ui::Widget& widget, std::function<void()> onTap);

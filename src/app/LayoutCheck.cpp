/*
 * Finds layout faults in a node tree and returns each as a readable sentence. Walker goes through
 * the tree once in drawing order and collects texts, buttons, touch takers and opaque boxes, each
 * with its world box, the window it is seen through and a running order number. checkLayout then
 * drops what is hidden, scrolled away or behind the front modal widget and compares the boxes that
 * remain. What lies in front is decided by comparing order numbers, so the walk has to finish
 * before the judging starts.
 */
#include "app/LayoutCheck.h"

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "engine/ui/DragContainer.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextBMFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

// Overlaps and overruns below this many points are rounding, not faults.
constexpr float TOLERANCE = 1.0f;
// Share of a line box two texts may have in common (leading, not glyphs).
constexpr float LEADING_SHARE = 0.25f;

using engine::Node;
using engine::Rect;

// One visited node with its geometry in world points. The node pointer is borrowed, so a record is
// good as long as the tree it was read from stays as it was.
struct Placed {
    Node* node = nullptr;
    // Drawing order: a later one is drawn in front.
    int order = 0;
    Rect box;
    // The box the node is seen through: the visible area cut by every clipping ancestor.
    Rect window;
    // Set below a clipping DragContainer and kept for the whole subtree; it lets a row cut at the
    // top or bottom pass without a fault.
    bool scrolled = false;
};

struct Text : Placed {
    std::string text;
    // The box the text has to stay in, meaningful while hasPanel is true. For a button's title it
    // is the button's own box.
    Rect panel;
    std::string panelName;
    bool hasPanel = false;
};

// Boxes that do not meet give a width or height of 0 instead of a negative one: x ranges 0..10 and
// 30..40 give x0 = 30, x1 = 10 and width 0, which empty() recognises.
Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.getMinX(), b.getMinX());
    const float y0 = std::max(a.getMinY(), b.getMinY());
    const float x1 = std::min(a.getMaxX(), b.getMaxX());
    const float y1 = std::min(a.getMaxY(), b.getMaxY());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// How far `inner` reaches past `outer`, in points; 0 when it lies inside.
float overrun(const Rect& inner, const Rect& outer) {
    // Each term is positive where that side sticks out, and the largest wins. An inner x range of
    // 20..115 in an outer 0..100 gives -20 and 15, so 15 when the vertical sides fit.
    return std::max({outer.getMinX() - inner.getMinX(), inner.getMaxX() - outer.getMaxX(),
                     outer.getMinY() - inner.getMinY(), inner.getMaxY() - outer.getMaxY(), 0.0f});
}

bool empty(const Rect& r) {
    return r.size.width <= 0.0f || r.size.height <= 0.0f;
}

Rect worldBox(const engine::AffineTransform& toWorld, const engine::Size& size) {
    return toWorld.apply(Rect(0, 0, size.width, size.height));
}

// Tells whether a node counts as a panel for the texts below it. A Layout is settled first and
// counts when it has a background image or colour, so one used purely for grouping leaves the
// outer panel in force.
bool drawsBox(const Node* node) {
    if (auto* layout = dynamic_cast<const engine::ui::Layout*>(node)) {
        return layout->hasBackGroundImage() ||
               layout->getBackGroundColorType() != engine::ui::Layout::BackGroundColorType::None;
    }
    return dynamic_cast<const engine::ui::Button*>(node) ||
           dynamic_cast<const engine::ui::ImageView*>(node) ||
           dynamic_cast<const engine::Scale9Sprite*>(node) ||
           dynamic_cast<const engine::LayerColor*>(node) ||
           dynamic_cast<const engine::Sprite*>(node);
}

// Nodes that are not widgets are taken as not clipping, so their children keep the window they
// were given.
bool clips(const Node* node) {
    if (auto* widget = dynamic_cast<const engine::ui::Widget*>(node)) {
        return widget->isClippingEnabled();
    }
    return false;
}

// Goes from the node up to the root and puts each name in front, leaving out unnamed nodes:
// "title" in an unnamed node in "panel" gives "panel/title".
std::string pathOf(const Node* node) {
    std::string path;
    for (; node; node = node->getParent()) {
        if (!node->getName().empty()) {
            path = node->getName() + (path.empty() ? "" : "/" + path);
        }
    }
    return path.empty() ? "(unnamed)" : path;
}

std::string number(float value) {
    char text[32];
    // Rounds up, so an excess just past the tolerance still reads as a fault: 1.2 points are
    // reported as 2, not 1.
    std::snprintf(text, sizeof text, "%.0f", std::ceil(value));
    return text;
}

class Walker {
public:
    explicit Walker(const Rect& visible) : _visible(visible) {}

    // The window, scrolled flag and panel arguments come from the ancestors and apply to this node
    // itself. What the node adds by clipping or drawing a box goes into the inner copies, which
    // its children alone receive.
    void walk(Node* node, const engine::AffineTransform& parent, const Rect& window, bool scrolled,
              const Rect& panel, const std::string& panelName, bool hasPanel) {
        // Leaves out the whole subtree: children of a hidden or fully transparent node are neither
        // judged nor able to cover anything.
        if (!node->isVisible() || node->getOpacity() == 0) {
            return;
        }
        const engine::AffineTransform toWorld = parent * node->getNodeToParentTransform();
        const Rect box = worldBox(toWorld, node->getContentSize());
        Rect inner = window;
        bool innerScrolled = scrolled;
        if (clips(node)) {
            inner = intersect(window, box);
            // A clipping widget of another kind narrows the window but leaves the flag alone, so a
            // text it cuts is still a fault.
            innerScrolled = scrolled || dynamic_cast<engine::ui::DragContainer*>(node);
        }
        Rect innerPanel = panel;
        std::string innerName = panelName;
        bool innerHas = hasPanel;
        // A box without area cannot hold a text, so the children keep the outer panel.
        if (drawsBox(node) && !empty(box)) {
            innerPanel = box;
            innerName = pathOf(node);
            innerHas = true;
        }

        const std::vector<Node*>& children = node->getChildren();
        std::size_t i = 0;
        // Children with a negative z-order are drawn behind their parent and must get their
        // numbers before it. With children at -1, 0 and 2 the numbers run: first child 0, parent
        // 1, then 2 and 3. This relies on the children being sorted by z-order.
        for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
            walk(children[i], toWorld, inner, innerScrolled, innerPanel, innerName, innerHas);
        }
        visitSelf(node, toWorld, box, window, scrolled, panel, panelName, hasPanel);
        for (; i < children.size(); ++i) {
            walk(children[i], toWorld, inner, innerScrolled, innerPanel, innerName, innerHas);
        }
    }

    std::vector<Text> texts;
    std::vector<Placed> buttons;
    std::vector<Placed> touchTakers;
    // Boxes drawn opaque: what lies wholly under one drawn later is not seen.
    std::vector<Placed> covers;
    // Order of the frontmost widget that swallows touches over the whole visible area. The initial
    // -1 is below each order number, so without such a widget nothing is skipped.
    int modalOrder = -1;

private:
    void visitSelf(Node* node, const engine::AffineTransform& toWorld, const Rect& box,
                   const Rect& window, bool scrolled, const Rect& panel,
                   const std::string& panelName, bool hasPanel) {
        const int order = _order++;
        std::string shown;
        Rect textBox = box;
        Rect textPanel = panel;
        std::string textPanelName = panelName;
        bool textHasPanel = hasPanel;
        if (auto* label = dynamic_cast<engine::Label*>(node)) {
            shown = label->getString();
        } else if (auto* text = dynamic_cast<engine::ui::TextBMFont*>(node)) {
            shown = text->getString();
        } else if (auto* button = dynamic_cast<engine::ui::Button*>(node);
                   button && button->getTitleLabel()) {
            shown = button->getTitleText();
            engine::Label* title = button->getTitleLabel();
            // The title has its own place inside the button, so its box needs the title's
            // transform on top of the button's. It shares the button's order number.
            textBox =
                worldBox(toWorld * title->getNodeToParentTransform(), title->getContentSize());
            textPanel = box;
            textPanelName = pathOf(node);
            textHasPanel = true;
        }
        // A text of nothing but spaces and line breaks shows no glyphs and could only cause false
        // overlaps.
        if (!shown.empty() && shown.find_first_not_of(" \n") != std::string::npos) {
            Text entry;
            static_cast<Placed&>(entry) = {node, order, textBox, window, scrolled};
            entry.text = shown;
            entry.panel = textPanel;
            entry.panelName = textPanelName;
            entry.hasPanel = textHasPanel;
            texts.push_back(entry);
        }
        if (drawsBox(node) && !empty(box) && node->getDisplayedOpacity() == 255) {
            // Cut to the window, because the clipped part of a box hides nothing.
            covers.push_back({node, order, intersect(box, window), window, scrolled});
        }
        auto* widget = dynamic_cast<engine::ui::Widget*>(node);
        if (widget && widget->isTouchEnabled() && widget->isEnabled()) {
            touchTakers.push_back({node, order, box, window, scrolled});
            if (dynamic_cast<engine::ui::Button*>(node)) {
                buttons.push_back({node, order, box, window, scrolled});
            }
            // The visible area may stick out of the widget by up to the tolerance. A later match
            // replaces an earlier one, so the front modal layer remains.
            if (widget->isSwallowTouches() && overrun(_visible, box) <= TOLERANCE) {
                modalOrder = order;
            }
        }
    }

    Rect _visible;
    int _order = 0;
};

// A node counts as its own ancestor here.
bool isAncestor(const Node* ancestor, const Node* node) {
    for (; node; node = node->getParent()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

bool hiddenUnder(const Placed& placed, const std::vector<Placed>& covers) {
    for (const Placed& cover : covers) {
        // The cover has to contain the whole box, without tolerance; a text partly covered is
        // still judged. A node's own ancestors are passed over, although they have the higher
        // number when the node sits at a negative z-order.
        if (cover.order > placed.order && !isAncestor(cover.node, placed.node) &&
            overrun(placed.box, cover.box) <= 0.0f) {
            return true;
        }
    }
    return false;
}

// Cut only at the top or bottom of a vertical list: a row being scrolled.
bool scrolledAcrossAnEdge(const Placed& placed) {
    // The sideways conditions keep real faults: a row in a window of x 0..200 may be cut below,
    // but one reaching x = 210 is still reported.
    return placed.scrolled && overrun(placed.box, placed.window) > TOLERANCE &&
           placed.box.getMinX() >= placed.window.getMinX() - TOLERANCE &&
           placed.box.getMaxX() <= placed.window.getMaxX() + TOLERANCE;
}

// Shown at all: inside its window (a scrolled-away row is not on screen).
bool onScreen(const Placed& placed) {
    // A box without area meets no window, so it is let through here instead of being taken for
    // scrolled away.
    return !empty(intersect(placed.box, placed.window)) || empty(placed.box);
}

} // namespace

std::vector<std::string> checkLayout(engine::Node* root, const engine::Rect& visible) {
    std::vector<std::string> faults;
    if (!root) {
        return faults;
    }
    Walker walker(visible);
    // The root may be a part of a larger scene; its parent's transform puts the boxes in the same
    // world points as the visible area.
    const engine::AffineTransform parent = root->getParent()
                                               ? root->getParent()->getNodeToWorldTransform()
                                               : engine::AffineTransform::identity();
    // No panel is in force at first, so the box and name passed for it are placeholders until a
    // node draws a box.
    walker.walk(root, parent, visible, false, visible, "the visible area", false);

    // Points into walker.texts, which must not grow from here on.
    std::vector<const Text*> judged;
    for (const Text& text : walker.texts) {
        if (text.order < walker.modalOrder || !onScreen(text) || hiddenUnder(text, walker.covers)) {
            continue;
        }
        // Rows of a scroll view cut by its edge are being scrolled, not misplaced.
        if (scrolledAcrossAnEdge(text)) {
            continue;
        }
        judged.push_back(&text);
        const std::string name = "text \"" + text.text + "\" (" + pathOf(text.node) + ")";
        // Every window is cut from the visible area, so a text outside the latter is outside its
        // window too; the else branch keeps it from being reported twice.
        if (const float out = overrun(text.box, visible); out > TOLERANCE) {
            faults.push_back(name + " runs " + number(out) + " points outside the visible area");
        } else if (const float past = overrun(text.box, text.window); past > TOLERANCE) {
            faults.push_back(name + " is cut " + number(past) + " points by its clipping panel");
        }
        if (text.hasPanel) {
            if (const float out = overrun(text.box, text.panel); out > TOLERANCE) {
                faults.push_back(name + " runs " + number(out) + " points outside its panel " +
                                 text.panelName);
            }
        }
    }
    for (std::size_t i = 0; i < judged.size(); ++i) {
        for (std::size_t j = i + 1; j < judged.size(); ++j) {
            const Rect both = intersect(judged[i]->box, judged[j]->box);
            // A line box holds the font's leading above and below the glyphs: lines may share
            // a little of it.
            const float lines =
                std::min(judged[i]->box.size.height, judged[j]->box.size.height) * LEADING_SHARE;
            // For line heights of 20 and 40 the shared height allowed is 20 * 0.25 = 5 points: an
            // overlap 4 high passes, one 6 high is a fault. For very small lines the 1 point
            // tolerance takes over.
            if (both.size.width > TOLERANCE && both.size.height > std::max(TOLERANCE, lines)) {
                faults.push_back("texts \"" + judged[i]->text + "\" (" + pathOf(judged[i]->node) +
                                 ") and \"" + judged[j]->text + "\" (" + pathOf(judged[j]->node) +
                                 ") overlap by " + number(both.size.width) + " x " +
                                 number(both.size.height) + " points");
            }
        }
    }
    for (const Placed& button : walker.buttons) {
        // Covered buttons are not dropped here as covered texts are, since the loop below has to
        // report them.
        if (button.order < walker.modalOrder || !onScreen(button) || scrolledAcrossAnEdge(button)) {
            continue;
        }
        const engine::Vec2 centre(button.box.getMidX(), button.box.getMidY());
        const std::string name = "button " + pathOf(button.node);
        if (!visible.containsPoint(centre)) {
            faults.push_back(name + " has its centre outside the visible area");
            continue;
        }
        for (const Placed& other : walker.touchTakers) {
            // The centre must lie in the part of the other widget that its window shows. Ancestors
            // and descendants are exempt, so a button's own parts do not count as covering it.
            if (other.order > button.order && !isAncestor(button.node, other.node) &&
                !isAncestor(other.node, button.node) && onScreen(other) &&
                other.box.containsPoint(centre) &&
                intersect(other.window, other.box).containsPoint(centre)) {
                faults.push_back(name + " is covered by " + pathOf(other.node));
                // One fault per button is enough; the widgets are in drawing order, so the one
                // named is the rearmost of those covering it.
                break;
            }
        }
    }
    return faults;
}

std::vector<std::string> checkRunningLayout() {
    engine::Director* director = engine::Director::getInstance();
    // A null scene yields an empty list.
    return checkLayout(director->getRunningScene(),
                       engine::Rect(director->getVisibleOrigin(), director->getVisibleSize()));
}

} // namespace app

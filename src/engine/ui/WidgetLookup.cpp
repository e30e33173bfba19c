/*
 * Searches a node tree depth first for a widget by name or tag, testing a node before its children
 * and stopping at the first match, while getChildWidgetByName looks one level down only.
 */
#include "engine/ui/WidgetLookup.h"

#include "engine/ui/ScrollView.h"

namespace engine::ui {

namespace {

// A scroll view is asked through its own type, which gives the children of its inner container, so
// a search reaches the content it scrolls.
const std::vector<Node*>& childrenOf(Node* node) {
    if (auto* scrollView = dynamic_cast<ScrollView*>(node)) {
        return scrollView->getChildren();
    }
    return node->getChildren();
}

template <typename Match> Widget* seek(Node* node, const Match& match) {
    if (!node) {
        return nullptr;
    }
    // A node that is not a widget cannot match, but its children are still searched.
    if (auto* widget = dynamic_cast<Widget*>(node); widget && match(*widget)) {
        return widget;
    }
    for (Node* child : childrenOf(node)) {
        if (Widget* found = seek(child, match)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

Widget* seekWidgetByName(Node* root, const std::string& name) {
    return seek(root, [&](const Widget& widget) { return widget.getName() == name; });
}

Widget* seekWidgetByTag(Node* root, int tag) {
    return seek(root, [&](const Widget& widget) { return widget.getTag() == tag; });
}

Widget* getChildWidgetByName(Node* parent, const std::string& name) {
    if (!parent) {
        return nullptr;
    }
    for (Node* child : childrenOf(parent)) {
        if (auto* widget = dynamic_cast<Widget*>(child); widget && widget->getName() == name) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace engine::ui

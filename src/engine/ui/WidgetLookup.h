#pragma once

#include "engine/ui/Widget.h"

#include <string>

namespace engine::ui {

// The first widget named `name` in depth-first order, the root itself included; null when
// there is none. A scroll view is searched through its inner container.
Widget* seekWidgetByName(Node* root, const std::string& name);
// The same by tag.
Widget* seekWidgetByTag(Node* root, int tag);
// A direct child widget of `parent` (of a scroll view: of its inner container) by name.
Widget* getChildWidgetByName(Node* parent, const std::string& name);

} // namespace engine::ui

#pragma once

#include "engine/ui/Widget.h"

#include <string>

namespace engine::ui {

// Builds widget trees from layout files, the JSON format of docs/layout-format.md.
//
// A file that is missing or unreadable, is not valid JSON, names an unknown widget type, has a
// member of the wrong type or an unknown member, or names an image that cannot be loaded gives
// null and one log line naming the file and the JSON path of the fault.
class LayoutLoader {
public:
    // `file` is resolved by FileUtils. The tree is autoreleased.
    static Widget* loadFile(const std::string& file);
    // `sourceName` names the text in the error line.
    static Widget* loadString(const std::string& json, const std::string& sourceName);
};

} // namespace engine::ui

/*
 * Creates the layout parameters that list layouts read for each child.
 */
#include "engine/ui/LayoutParameter.h"

#include "engine/base/Create.h"

namespace engine::ui {

LinearLayoutParameter* LinearLayoutParameter::create() {
    return createInstance<LinearLayoutParameter>();
}

} // namespace engine::ui

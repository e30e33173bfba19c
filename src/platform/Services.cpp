/*
 * Holds the program's one table of services and finds plug-ins through it, giving null without a
 * manager.
 */
#include "platform/Services.h"

#include "platform/plugin/PluginManager.h"

namespace platform {

Services& services() {
    static Services instance;
    return instance;
}

Plugin* loadPlugin(const std::string& name) {
    PluginManager* plugins = services().plugins;
    return plugins ? plugins->loadPlugin(name) : nullptr;
}

} // namespace platform

#pragma once

#include "platform/plugin/Plugin.h"

#include <map>
#include <memory>
#include <string>

namespace platform {

// Plug-ins by name. A name that is not registered loads as null.
class PluginManager {
public:
    void registerPlugin(const std::string& name, std::unique_ptr<Plugin> plugin);
    Plugin* loadPlugin(const std::string& name) const;
    void unloadPlugin(const std::string& name);

private:
    std::map<std::string, std::unique_ptr<Plugin>> _plugins;
};

} // namespace platform

/*
 * Keeps each plug-in under one name and owns it, so a pointer from loadPlugin() dangles once that
 * name is unloaded or registered again.
 */
#include "platform/plugin/PluginManager.h"

namespace platform {

void PluginManager::registerPlugin(const std::string& name, std::unique_ptr<Plugin> plugin) {
    _plugins[name] = std::move(plugin);
}

Plugin* PluginManager::loadPlugin(const std::string& name) const {
    auto it = _plugins.find(name);
    return it == _plugins.end() ? nullptr : it->second.get();
}

void PluginManager::unloadPlugin(const std::string& name) {
    _plugins.erase(name);
}

} // namespace platform

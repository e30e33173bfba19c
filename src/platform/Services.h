#pragma once

namespace platform {

class FacebookBridge;
class PluginManager;
class UuidSource;

// The platform services the game reaches; set by the program, replaced by tests.
// A null entry means the service is not there.
struct Services {
    PluginManager* plugins = nullptr;
    UuidSource* uuids = nullptr;
    FacebookBridge* facebook = nullptr;
};

Services& services();

} // namespace platform

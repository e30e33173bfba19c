#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

class Device;
class FacebookBridge;
class HttpClient;
class PluginManager;
class SocketIOClient;
class SocketIODelegate;
class UuidSource;

// The platform services the game reaches; set by the program, replaced by tests.
// A null entry means the service is not there.
struct Services {
    // The auth members go into the channel's connect packet (SocketIOOptions::auth).
    using SocketConnector = std::function<std::unique_ptr<SocketIOClient>(
        const std::string& url, SocketIODelegate* delegate,
        const std::map<std::string, std::string>& auth)>;

    PluginManager* plugins = nullptr;
    UuidSource* uuids = nullptr;
    Device* device = nullptr;
    FacebookBridge* facebook = nullptr;
    HttpClient* http = nullptr;
    // Opens a realtime channel to a URL.
    SocketConnector connectSocket;
};

Services& services();

class Plugin;
// The plug-in of that name from the registry, or null when there is none.
Plugin* loadPlugin(const std::string& name);

} // namespace platform

#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The build settings with their run-time overrides. The defaults come from the CMake cache;
// the desktop program may change any of them before the game starts.
struct Settings {
    std::string gameServerHost;
    std::string contentServerHost;
    std::string localServerAddress;
    std::string lanServerAddress;
    std::string graphBase;
    // The game server's REST and realtime port.
    std::string gameServerPort;
    std::string pushPort;
    std::uint32_t nonceSeed = 0;
    std::string connectionCheckUrl;
    std::string adUnitId;
    std::string localUser;
    std::string pluginLog;

    // The values built in.
    static Settings defaults();
    // The one instance the process reads; starts as the defaults.
    static Settings& current();

    // Sets the setting named as in the environment, without the "BRENVIA_" prefix and in lower
    // case ("game_server_host", "nonce_seed", ...). False with a reason for an unknown name
    // or a value that does not fit.
    bool set(const std::string& name, const std::string& value, std::string* error = nullptr);
    // Applies every BRENVIA_<NAME> variable of the environment; false with a reason on the first
    // bad one.
    bool applyEnvironment(std::string* error = nullptr);
};

} // namespace platform

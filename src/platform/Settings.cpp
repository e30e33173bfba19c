/*
 * Starts the settings from the values of the build and lets them be changed by name, singly
 * through set or together from environment variables. Tables join each name to its field, and
 * applyEnvironment walks the same tables and passes each value to set, so both ways in follow the
 * same checks. current hands out one shared instance, made from the defaults at its first use.
 */
#include "platform/Settings.h"

#include "BuildSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// Accepts the text just when all of it is a decimal number that fits: "12a" stops before the end,
// "-1" and "+1" do not parse, and 4294967296 is out of range. On failure `out` keeps its old
// value.
bool parseUnsigned32(std::string_view text, std::uint32_t& out) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return false;
    }
    out = value;
    return true;
}

struct StringSetting {
    const char* name;
    std::string Settings::*field;
};

// A row here makes a name known to set and applyEnvironment; its starting value comes from
// defaults.
constexpr StringSetting kStringSettings[] = {
    {"game_server_host", &Settings::gameServerHost},
    {"content_server_host", &Settings::contentServerHost},
    {"local_server_address", &Settings::localServerAddress},
    {"lan_server_address", &Settings::lanServerAddress},
    {"graph_base", &Settings::graphBase},
    {"connection_check_url", &Settings::connectionCheckUrl},
    {"ad_unit_id", &Settings::adUnitId},
    {"local_user", &Settings::localUser},
    {"plugin_log", &Settings::pluginLog},
};

struct PortSetting {
    const char* name;
    std::string Settings::*field;
};

constexpr PortSetting kPortSettings[] = {
    {"game_server_port", &Settings::gameServerPort},
    {"push_port", &Settings::pushPort},
};

constexpr const char* kNonceSeed = "nonce_seed";

} // namespace

Settings Settings::defaults() {
    Settings s;
    s.gameServerHost = build_settings::kGameServerHost;
    s.contentServerHost = build_settings::kContentServerHost;
    s.localServerAddress = build_settings::kLocalServerAddress;
    s.lanServerAddress = build_settings::kLanServerAddress;
    s.graphBase = build_settings::kGraphBase;
    s.gameServerPort = build_settings::kGameServerPort;
    s.pushPort = build_settings::kPushPort;
    parseUnsigned32(build_settings::kNonceSeed, s.nonceSeed);
    s.connectionCheckUrl = build_settings::kConnectionCheckUrl;
    s.adUnitId = build_settings::kAdUnitId;
    s.localUser = build_settings::kLocalUser;
    s.pluginLog = build_settings::kPluginLog;
    return s;
}

Settings& Settings::current() {
    static Settings instance = defaults();
    return instance;
}

// On failure the field keeps its old value and the reason goes to `error`, which may be null.
bool Settings::set(const std::string& name, const std::string& value, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    if (name == kNonceSeed) {
        if (!parseUnsigned32(value, nonceSeed)) {
            return fail("nonce_seed must be an unsigned 32-bit decimal number");
        }
        return true;
    }
    for (const auto& setting : kPortSettings) {
        if (name == setting.name) {
            std::uint32_t port = 0;
            // The number is parsed for the check alone, and the field keeps the text as given:
            // "0080" passes as 80 and is stored as "0080".
            if (!parseUnsigned32(value, port) || port == 0 || port > 65535) {
                return fail(std::string(setting.name) + " must be a port number from 1 to 65535");
            }
            this->*setting.field = value;
            return true;
        }
    }
    for (const auto& setting : kStringSettings) {
        if (name == setting.name) {
            this->*setting.field = value;
            return true;
        }
    }
    return fail("unknown setting \"" + name + "\"");
}

bool Settings::applyEnvironment(std::string* error) {
    auto apply = [&](const std::string& name) {
        // The setting "push_port" is read from BRENVIA_PUSH_PORT.
        std::string variable = "BRENVIA_" + name;
        // The character goes in as unsigned because toupper is undefined for negative values.
        std::transform(variable.begin(), variable.end(), variable.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const char* value = std::getenv(variable.c_str());
        // An unset variable is no error and leaves the setting alone. One that is set but empty
        // goes on to set, which takes it for a text setting and refuses it for a port.
        if (!value) {
            return true;
        }
        std::string reason;
        if (!set(name, value, &reason)) {
            if (error) {
                *error = variable + ": " + reason;
            }
            return false;
        }
        return true;
    };
    // Stops at the first bad value; the settings applied before it stay changed.
    for (const auto& setting : kStringSettings) {
        if (!apply(setting.name)) {
            return false;
        }
    }
    for (const auto& setting : kPortSettings) {
        if (!apply(setting.name)) {
            return false;
        }
    }
    return apply(kNonceSeed);
}

} // namespace platform

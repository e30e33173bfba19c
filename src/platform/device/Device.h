#pragma once

#include <string>
#include <string_view>

namespace platform {

// What the game asks of the device itself. Call on the main thread.
class Device {
public:
    virtual ~Device() = default;

    // Makes itself felt for about that long, as a phone vibrates.
    virtual void vibrate(float seconds) = 0;
    // Opens the link in the system browser. Only links that pass isBrowserUrl are taken; any
    // other is refused with one log line and false.
    virtual bool openUrl(const std::string& url) = 0;
};

// An "http" or "https" URL (the scheme in any case) with a host, holding no blank or control
// character.
[[nodiscard]] bool isBrowserUrl(std::string_view url);

} // namespace platform

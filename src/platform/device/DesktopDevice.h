#pragma once

#include "platform/device/Device.h"

#include <string>

namespace engine {
class SdlWindow;
}

namespace platform {

// The device on the desktop. With a window, vibrate flashes it briefly (SDL's window flash) and
// openUrl hands the link to SDL's URL opener, which starts the system browser without a shell.
// Headless (no window) nothing is shown or opened. A record path, when given, gets one JSON
// object per line for each call carried out, e.g.
//   {"time_ms":1766480000000,"call":"vibrate","seconds":0.5}
//   {"time_ms":1766480000000,"call":"openUrl","url":"https://example.com/promo"}
class DesktopDevice : public Device {
public:
    // The window is not owned and must outlive the device; null for headless runs.
    explicit DesktopDevice(engine::SdlWindow* window, std::string recordPath = "");

    void vibrate(float seconds) override;
    bool openUrl(const std::string& url) override;

private:
    void record(const char* call, const char* key, const std::string* text,
                const float* number) const;

    engine::SdlWindow* _window;
    std::string _recordPath;
};

} // namespace platform

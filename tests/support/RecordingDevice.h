#pragma once

#include "platform/device/Device.h"

#include <string>
#include <vector>

// Remembers every call; takes the links the desktop device takes.
class RecordingDevice : public platform::Device {
public:
    std::vector<float> vibrations;
    // Every link asked for, refused ones included.
    std::vector<std::string> urls;

    void vibrate(float seconds) override { vibrations.push_back(seconds); }
    bool openUrl(const std::string& url) override {
        urls.push_back(url);
        return platform::isBrowserUrl(url);
    }
};

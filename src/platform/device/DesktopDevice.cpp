/*
 * Checks links before they leave the program and carries out the two device calls, flashing the
 * window or starting the browser when there is one. Both calls end in record, which appends one
 * JSON line to the record file; a refused or failed link returns earlier and so leaves no line.
 * Without a window openUrl still checks the link, records it and reports success.
 */
#include "platform/device/DesktopDevice.h"

#include "engine/base/Log.h"
#include "engine/window/SdlWindow.h"

#include <SDL.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>

namespace platform {

namespace {

// The prefix must be in lower case, since only the characters of text are lowered before
// comparing.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
               return std::tolower(static_cast<unsigned char>(c)) == lower;
           });
}

} // namespace

bool isBrowserUrl(std::string_view url) {
    std::size_t rest = 0;
    if (startsWithNoCase(url, "http://")) {
        rest = 7;
    } else if (startsWithNoCase(url, "https://")) {
        rest = 8;
    } else {
        return false;
    }
    const std::size_t hostEnd = url.find_first_of("/?#", rest);
    if (hostEnd == rest || rest == url.size()) {
        return false;
    }
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Unsigned, so that UTF-8 bytes above 0x7F do not compare as negative and get refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

DesktopDevice::DesktopDevice(engine::SdlWindow* window, std::string recordPath)
    : _window(window), _recordPath(std::move(recordPath)) {
}

void DesktopDevice::vibrate(float seconds) {
    if (_window) {
        _window->flash();
    }
    record("vibrate", "seconds", nullptr, &seconds);
}

bool DesktopDevice::openUrl(const std::string& url) {
    if (!isBrowserUrl(url)) {
        engine::log("device: refused to open a link that is not an http or https URL");
        return false;
    }
    if (_window && SDL_OpenURL(url.c_str()) != 0) {
        engine::log(std::string("device: the system browser did not start (") + SDL_GetError() +
                    ")");
        return false;
    }
    record("openUrl", "url", &url, nullptr);
    return true;
}

// One value is written: text if it is not null, else *number, which must then point to a float.
void DesktopDevice::record(const char* call, const char* key, const std::string* text,
                           const float* number) const {
    if (_recordPath.empty()) {
        return;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    w.StartObject();
    w.Key("time_ms");
    w.Int64(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    w.Key("call");
    w.String(call);
    w.Key(key);
    if (text) {
        w.String(text->c_str(), static_cast<rapidjson::SizeType>(text->size()));
    } else {
        w.Double(*number);
    }
    w.EndObject();
    std::ofstream out(_recordPath, std::ios::app | std::ios::binary);
    out << buffer.GetString() << '\n';
    if (!out) {
        engine::log("device: cannot append to its call record");
    }
}

} // namespace platform

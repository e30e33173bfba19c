/*
 * Checks which links the desktop device accepts and what it records when it carries out a call.
 * The first test covers the link filter alone; the second drives a device with a record file, then
 * reads that file back and compares it with the captured log.
 */
#include "platform/device/DesktopDevice.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST(BrowserUrl, OnlyHttpAndHttpsWithAHost) {
    const std::pair<std::string, bool> cases[] = {
        {"http://127.0.0.1:3000/promo/ramadan", true},
        {"https://example.com", true},
        {"HTTPS://Example.com/a?b=c#d", true},
        {"", false},
        {"http://", false},
        {"http:///etc/passwd", false},
        {"https://?q", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"ftp://example.com", false},
        {"httpx://example.com", false},
        {" http://example.com", false},
        {"http://example.com/a b", false},
        {"http://example.com/\n--help", false},
        {"-http://example.com", false},
        {std::string("http://a\0b", 10), false},
    };
    for (const auto& [url, ok] : cases) {
        EXPECT_EQ(platform::isBrowserUrl(url), ok) << url;
    }
}

TEST(DesktopDevice, HeadlessRecordsWhatItCarriesOut) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("brenvia_device_" + std::to_string(getpid()) + ".jsonl");
    std::filesystem::remove(path);
    // Installed before the device exists and alive after it is gone, so it catches whatever the
    // device logs over its whole life.
    support::LogCapture log;
    {
        // The device is destroyed at the end of this scope, before its file is opened for reading.
        platform::DesktopDevice device(nullptr, path.string());
        device.vibrate(0.5f);
        EXPECT_TRUE(device.openUrl("https://example.com/promo"));
        EXPECT_FALSE(device.openUrl("file:///etc/passwd"));
    }
    EXPECT_EQ(log.lines.size(), 1u) << "one line for the refused link";

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u) << "the refused link is not recorded";
    rapidjson::Document first;
    first.Parse(lines[0].c_str());
    ASSERT_TRUE(first.IsObject());
    EXPECT_STREQ(first["call"].GetString(), "vibrate");
    // 0.5 has an exact binary form, so the float passed to vibrate equals the double read back.
    EXPECT_DOUBLE_EQ(first["seconds"].GetDouble(), 0.5);
    rapidjson::Document second;
    second.Parse(lines[1].c_str());
    ASSERT_TRUE(second.IsObject());
    EXPECT_STREQ(second["call"].GetString(), "openUrl");
    EXPECT_STREQ(second["url"].GetString(), "https://example.com/promo");
    std::filesystem::remove(path);

    // With no record path given, both calls must still work, and an accepted link still returns
    // true.
    platform::DesktopDevice quiet(nullptr);
    quiet.vibrate(1.0f);
    EXPECT_TRUE(quiet.openUrl("http://example.com"));
}

} // namespace

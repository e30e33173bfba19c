#include "engine/image/Image.h"
#include "JpegBytes.h"
#include "PixelHelpers.h"
#include "engine/base/Log.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::Image;
using testpix::jpegBytes;

using support::LogCapture;

Image pattern(int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            testpix::setPixel(image, x, y,
                              (static_cast<std::uint32_t>(x * 40) << 24) |
                                  (static_cast<std::uint32_t>(y * 40) << 16) | 0x8000u |
                                  static_cast<std::uint32_t>(x == y ? 128 : 255));
        }
    }
    return image;
}

TEST(Image, PngRoundTripKeepsStraightRgba) {
    const Image original = pattern(6, 5);
    const std::vector<std::uint8_t> png = original.encodePng();
    Image decoded;
    ASSERT_TRUE(decoded.loadFromMemory(png.data(), png.size()));
    ASSERT_EQ(decoded.width(), 6);
    ASSERT_EQ(decoded.height(), 5);
    EXPECT_EQ(0, std::memcmp(decoded.data(), original.data(), original.byteSize()));

    const auto path = std::filesystem::temp_directory_path() / "engine_image_roundtrip.png";
    ASSERT_TRUE(original.saveToPng(path.string()));
    Image fromFile;
    ASSERT_TRUE(fromFile.loadFromFile(path.string()));
    EXPECT_EQ(fromFile.pixel(3, 2), original.pixel(3, 2));
    std::filesystem::remove(path);
}

TEST(Image, JpegDecodesToOpaqueRgba) {
    const std::vector<std::uint8_t> jpeg = jpegBytes();
    Image decoded;
    ASSERT_TRUE(decoded.loadFromMemory(jpeg.data(), jpeg.size()));
    EXPECT_EQ(decoded.width(), 16);
    EXPECT_TRUE(testpix::near(decoded.pixel(8, 8), 0xC83C14FF, 6));
}

TEST(Image, DamagedDataFailsWithOneErrorLine) {
    const std::vector<std::uint8_t> png = pattern(8, 8).encodePng();
    const std::vector<std::uint8_t> jpeg = jpegBytes();
    auto truncated = [](std::vector<std::uint8_t> v) {
        v.resize(v.size() / 2);
        return v;
    };
    auto flipped = [](std::vector<std::uint8_t> v, std::size_t at) {
        v[at] ^= 0x5A;
        return v;
    };
    const std::string text = "definitely not a picture";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"png cut in half", truncated(png)},
        {"png without its last byte", std::vector<std::uint8_t>(png.begin(), png.end() - 1)},
        {"png with a damaged pixel chunk", flipped(png, png.size() - 20)},
        {"png with a damaged header", flipped(png, 18)},
        {"png signature only", std::vector<std::uint8_t>(png.begin(), png.begin() + 8)},
        {"jpeg cut in half", truncated(jpeg)},
        {"jpeg header only", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 3)},
        {"jpeg with a damaged header", flipped(flipped(jpeg, 4), 5)},
        {"unknown bytes", std::vector<std::uint8_t>(text.begin(), text.end())},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        Image image = pattern(2, 2);
        EXPECT_FALSE(image.loadFromMemory(c.bytes.data(), c.bytes.size(), "fixture.bin"));
        EXPECT_TRUE(image.empty());
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].find("fixture.bin"), std::string::npos) << capture.lines[0];
    }
}

TEST(Image, MissingFileFailsWithOneErrorLine) {
    LogCapture capture;
    Image image;
    EXPECT_FALSE(image.loadFromFile("/nonexistent/picture.png"));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("/nonexistent/picture.png"), std::string::npos);
}

TEST(Image, PremultipliedConversionRoundTrips) {
    Image image(3, 1);
    testpix::setPixel(image, 0, 0, 0x804020FF);
    testpix::setPixel(image, 1, 0, 0xFF008080);
    testpix::setPixel(image, 2, 0, 0x12345600);
    std::uint32_t words[3];
    image.writePremultipliedArgb32(reinterpret_cast<std::uint8_t*>(words), 12);
    EXPECT_EQ(words[0], 0xFF804020u);
    EXPECT_EQ(words[1], 0x80800040u);
    EXPECT_EQ(words[2], 0u);
    const Image back =
        Image::fromPremultipliedArgb32(reinterpret_cast<std::uint8_t*>(words), 3, 1, 12);
    EXPECT_EQ(back.pixel(0, 0), 0x804020FFu);
    EXPECT_TRUE(testpix::near(back.pixel(1, 0), 0xFF008080u, 2));
    EXPECT_EQ(back.pixel(2, 0), 0u);
}

} // namespace

/*
 * Tests decoding, encoding and pixel conversion of images. Small pictures are built in memory,
 * encoded, then passed back whole, damaged or with false dimensions, and each refused load must
 * leave the image empty and log one line. The PNG and JPEG builders here write headers by hand so
 * that a file can claim a size that its data does not have. The pixel budget is static state of
 * Image, so the test that changes it has to put the default back.
 */
#include "engine/image/Image.h"
#include "JpegBytes.h"
#include "PixelHelpers.h"
#include "engine/base/Log.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::Image;
using testpix::jpegBytes;

using support::LogCapture;

// Gives each pixel a colour that depends on its place, so swapped axes or rows show up: pixel (3,
// 2) is red 120, green 80, blue 128. The diagonal has alpha 128, which makes a decoder that
// premultiplies visible.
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
    // PNG is lossless, so the bytes must match exactly, including the colours under partial alpha.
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
    // The source colour is 200, 60, 20, which is C8 3C 14. JPEG is lossy, hence the tolerance of
    // 6, and it has no alpha, so FF must be filled in.
    EXPECT_TRUE(testpix::near(decoded.pixel(8, 8), 0xC83C14FF, 6));
}

TEST(Image, DamagedDataFailsWithOneErrorLine) {
    const std::vector<std::uint8_t> png = pattern(8, 8).encodePng();
    const std::vector<std::uint8_t> jpeg = jpegBytes();
    auto truncated = [](std::vector<std::uint8_t> v) {
        v.resize(v.size() / 2);
        return v;
    };
    // XOR with a nonzero value always changes the byte. In a PNG, offset 18 lies in the width
    // field: 8 signature bytes, 4 of length and 4 of type come first. IEND takes the last 12 bytes
    // and the CRC before it 4 more, so 20 from the end hits the data of the preceding chunk. JPEG
    // bytes 4 and 5 are the length of the first segment after the start marker.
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
        // The image starts with content, so the empty check proves that a failed load drops the
        // old picture.
        Image image = pattern(2, 2);
        EXPECT_FALSE(image.loadFromMemory(c.bytes.data(), c.bytes.size(), "fixture.bin"));
        EXPECT_TRUE(image.empty());
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].find("fixture.bin"), std::string::npos) << capture.lines[0];
    }
}

// PNG stores its integers with the highest byte first: 16384 becomes 00 00 40 00.
void appendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& data) {
    appendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so its range starts after the length has
    // been written.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian32(out, static_cast<std::uint32_t>(crc32(
                               0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A sound PNG whose header claims the size and whose pixel data is one compressed black row
// (what a pixel bomb sends before the rest of its rows, all zero).
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    appendBigEndian32(header, width);
    appendBigEndian32(header, height);
    // Bit depth 8 and colour type 6, which is RGBA, followed by the standard compression and
    // filter methods and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    // Each PNG row is led by one filter byte, so a width of 16384 gives 1 + 65536 bytes.
    const std::vector<std::uint8_t> row(1 + std::size_t{width} * 4, 0);
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(row.size())));
    // packedSize goes in as the capacity and comes back as the bytes used, so the buffer is cut to
    // it before it becomes a chunk.
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, row.data(), static_cast<uLong>(row.size()));
    packed.resize(packedSize);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

// The JPEG as it is with other dimensions in its frame header.
std::vector<std::uint8_t> jpegClaiming(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                       std::uint16_t height) {
    // Looks for the first baseline (C0) or progressive (C2) frame header. Marker, segment length
    // and precision take 5 bytes, so height sits at offset 5 and width at 7, both big-endian. The
    // loop bound keeps the writes at i + 8 inside the data.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // This is a high-water mark, in kilobytes on Linux, so a difference between two readings shows
    // only growth beyond the earlier peak.
    return usage.ru_maxrss;
}

TEST(Image, PicturesOverThePixelBudgetAreRefusedBeforeDecoding) {
    // 16384 x 16384 pixels would take 1 GiB as RGBA. 65000 x 65000 is 4,225,000,000 pixels, which
    // does not fit a signed 32-bit count.
    const std::vector<std::uint8_t> pngBomb = pngClaiming(16384, 16384);
    const std::vector<std::uint8_t> jpegBomb = jpegClaiming(jpegBytes(), 65000, 65000);
    // Read after the inputs are built, so their own memory does not count against the loads.
    const long before = peakKilobytes();
    for (const auto* bytes : {&pngBomb, &jpegBomb}) {
        LogCapture capture;
        Image image;
        EXPECT_FALSE(image.loadFromMemory(bytes->data(), bytes->size(), "bomb.bin"));
        EXPECT_TRUE(image.empty());
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].find("over the budget"), std::string::npos) << capture.lines[0];
    }
    EXPECT_LT(peakKilobytes() - before, 32 * 1024) << "kilobytes taken by refused pictures";

    // The budget is a setting: at the limit a picture decodes, one pixel over it does not.
    const std::vector<std::uint8_t> png = pattern(8, 8).encodePng();
    const std::vector<std::uint8_t> jpeg = jpegBytes();
    // 8 x 8 is exactly 64 pixels and passes; the 16 x 16 JPEG has 256, one more than the 255 set
    // below.
    Image::setPixelBudget(64);
    Image image;
    EXPECT_TRUE(image.loadFromMemory(png.data(), png.size()));
    Image::setPixelBudget(255);
    {
        LogCapture capture;
        EXPECT_FALSE(image.loadFromMemory(jpeg.data(), jpeg.size()));
    }
    // Restored before the next check, which relies on the default, and for the tests that run
    // later in the same process.
    Image::setPixelBudget(Image::kDefaultPixelBudget);
    // 4096 x 4096 is within the default budget, so the load gets as far as the pixel data and
    // fails there because just one row exists.
    const std::vector<std::uint8_t> largest = pngClaiming(4096, 4096);
    LogCapture capture;
    EXPECT_FALSE(image.loadFromMemory(largest.data(), largest.size()));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].find("over the budget"), std::string::npos)
        << "refused for its missing rows, not its size: " << capture.lines[0];
}

// Huffman table counts that add up past 256 overran the table of an earlier decoder.
TEST(Image, JpegWithAnOverfullHuffmanTableIsRefused) {
    // The segment length 76 counts itself (2), the table id (1), 16 counts and 57 values. Sixteen
    // counts of 17 claim 272 codes, more than the 256 a table can hold. With 4 bytes of markers in
    // front the segment ends at 80, and the end marker makes 82.
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 76, 0x00};
    jpeg.insert(jpeg.end(), 16, 17);
    jpeg.resize(80, 0x01);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    ASSERT_EQ(jpeg.size(), 82u);
    LogCapture capture;
    Image image;
    EXPECT_FALSE(image.loadFromMemory(jpeg.data(), jpeg.size(), "huffman.jpg"));
    EXPECT_TRUE(image.empty());
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("Huffman"), std::string::npos) << capture.lines[0];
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
    // The stride is 3 pixels of 4 bytes. For the second pixel, red 255 at alpha 128 becomes 128
    // (80) and blue 128 becomes 64 (40), which gives 80800040 in ARGB order.
    image.writePremultipliedArgb32(reinterpret_cast<std::uint8_t*>(words), 12);
    EXPECT_EQ(words[0], 0xFF804020u);
    EXPECT_EQ(words[1], 0x80800040u);
    EXPECT_EQ(words[2], 0u);
    const Image back =
        Image::fromPremultipliedArgb32(reinterpret_cast<std::uint8_t*>(words), 3, 1, 12);
    EXPECT_EQ(back.pixel(0, 0), 0x804020FFu);
    // Blue comes back as 64 * 255 / 128 = 127.5, so rounding needs a small tolerance. At alpha 0
    // the colour is lost and the pixel returns as 0.
    EXPECT_TRUE(testpix::near(back.pixel(1, 0), 0xFF008080u, 2));
    EXPECT_EQ(back.pixel(2, 0), 0u);
}

} // namespace

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A decoded picture: 32-bit RGBA, straight alpha, rows top to bottom without padding.
class Image {
public:
    Image() = default;
    // A transparent picture of the given size (empty when either side is not positive).
    Image(int width, int height);
    // Takes width * height * 4 bytes of RGBA; a size mismatch gives an empty picture.
    Image(int width, int height, std::vector<std::uint8_t> rgba);

    // Pictures with more pixels than this are refused before any pixel is decoded.
    static constexpr std::uint64_t kDefaultPixelBudget = 4096ull * 4096ull;
    // The budget for decodes started from now on, from any thread.
    static void setPixelBudget(std::uint64_t pixels);
    static std::uint64_t getPixelBudget();

    // Decode PNG or JPEG straight into the picture's own buffer. The size is read from the header
    // first: a picture over the pixel budget is refused before its pixels are decoded. On failure
    // the picture is left empty, one error line naming `sourceName` is logged, and false is
    // returned.
    bool loadFromMemory(const std::uint8_t* data, std::size_t size,
                        std::string_view sourceName = "image data");
    bool loadFromFile(const std::string& path);

    // PNG encoding; an empty vector when the picture is empty.
    std::vector<std::uint8_t> encodePng() const;
    bool saveToPng(const std::string& path) const;

    bool empty() const { return _width <= 0 || _height <= 0; }
    int width() const { return _width; }
    int height() const { return _height; }
    const std::uint8_t* data() const { return _pixels.data(); }
    std::uint8_t* data() { return _pixels.data(); }
    std::size_t byteSize() const { return _pixels.size(); }

    // The pixel at (x, y) from the top left as 0xRRGGBBAA; 0 outside.
    std::uint32_t pixel(int x, int y) const;

    // Premultiplied native-endian ARGB32 (cairo's image format) into `dst`, `stride` bytes a row.
    void writePremultipliedArgb32(std::uint8_t* dst, int stride) const;
    static Image fromPremultipliedArgb32(const std::uint8_t* src, int width, int height,
                                         int stride);

private:
    // "" on success, else why the data does not decode.
    std::string decodePng(const std::uint8_t* data, std::size_t size);
    std::string decodeJpeg(const std::uint8_t* data, std::size_t size);

    int _width = 0;
    int _height = 0;
    std::vector<std::uint8_t> _pixels;
};

} // namespace engine

#include "engine/image/Image.h"

#include "engine/base/Log.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace engine {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t readBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Walks the chunks: each must fit, carry a correct CRC, and the stream must reach IEND.
// Returns an empty string when the structure is sound, else what is wrong.
std::string checkPngChunks(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = sizeof(kPngSignature);
    while (true) {
        if (size - pos < 12) {
            return "truncated PNG (no IEND chunk)";
        }
        const std::uint32_t length = readBigEndian32(data + pos);
        if (length > size - pos - 12) {
            return "truncated PNG chunk";
        }
        const std::uint8_t* type = data + pos + 4;
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, length + 4);
        if (crc != readBigEndian32(type + 4 + length)) {
            return "PNG chunk " + std::string(reinterpret_cast<const char*>(type), 4) +
                   " has a bad checksum";
        }
        if (std::memcmp(type, "IEND", 4) == 0) {
            return "";
        }
        pos += 12 + length;
    }
}

// Entropy-coded data stuffs every 0xFF, so a real end-of-image marker is the only FF D9.
bool jpegHasEndMarker(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = size; i >= 3; --i) {
        if (data[i - 2] == 0xFF && data[i - 1] == 0xD9) {
            return true;
        }
        if (size - i > 4096) {
            break;
        }
    }
    return false;
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

Image::Image(int width, int height) {
    if (width > 0 && height > 0) {
        _width = width;
        _height = height;
        _pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    }
}

Image::Image(int width, int height, std::vector<std::uint8_t> rgba) {
    if (width > 0 && height > 0 &&
        rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        _width = width;
        _height = height;
        _pixels = std::move(rgba);
    }
}

bool Image::loadFromMemory(const std::uint8_t* data, std::size_t size,
                           std::string_view sourceName) {
    _width = 0;
    _height = 0;
    _pixels.clear();
    auto fail = [&](const std::string& why) {
        log("image: cannot decode " + std::string(sourceName) + ": " + why);
        return false;
    };
    if (data == nullptr || size == 0) {
        return fail("no data");
    }
    if (size >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, 8) == 0) {
        if (std::string why = checkPngChunks(data, size); !why.empty()) {
            return fail(why);
        }
    } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        if (!jpegHasEndMarker(data, size)) {
            return fail("truncated JPEG (no end marker)");
        }
    } else {
        return fail("not a PNG or JPEG");
    }
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        return fail("too large");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* decoded =
        stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
    if (decoded == nullptr) {
        return fail(stbi_failure_reason() ? stbi_failure_reason() : "decoder error");
    }
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    _pixels.assign(decoded, decoded + bytes);
    stbi_image_free(decoded);
    _width = width;
    _height = height;
    return true;
}

bool Image::loadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        _width = 0;
        _height = 0;
        _pixels.clear();
        log("image: cannot open " + path);
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return loadFromMemory(bytes.data(), bytes.size(), path);
}

std::vector<std::uint8_t> Image::encodePng() const {
    std::vector<std::uint8_t> out;
    if (empty()) {
        return out;
    }
    if (!stbi_write_png_to_func(appendBytes, &out, _width, _height, 4, _pixels.data(),
                                _width * 4)) {
        out.clear();
    }
    return out;
}

bool Image::saveToPng(const std::string& path) const {
    const std::vector<std::uint8_t> png = encodePng();
    if (png.empty()) {
        log("image: nothing to write to " + path);
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
        log("image: cannot write " + path);
        return false;
    }
    return true;
}

std::uint32_t Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        return 0;
    }
    const std::uint8_t* p = _pixels.data() + (static_cast<std::size_t>(y) * _width + x) * 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

void Image::writePremultipliedArgb32(std::uint8_t* dst, int stride) const {
    for (int y = 0; y < _height; ++y) {
        const std::uint8_t* src = _pixels.data() + static_cast<std::size_t>(y) * _width * 4;
        auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < _width; ++x, src += 4) {
            const std::uint32_t a = src[3];
            auto mul = [a](std::uint32_t c) {
                const std::uint32_t t = c * a + 128;
                return (t + (t >> 8)) >> 8;
            };
            row[x] = (a << 24) | (mul(src[0]) << 16) | (mul(src[1]) << 8) | mul(src[2]);
        }
    }
}

Image Image::fromPremultipliedArgb32(const std::uint8_t* src, int width, int height, int stride) {
    Image image(width, height);
    for (int y = 0; y < image._height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t* out = image._pixels.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            auto unmul = [a](std::uint32_t c) {
                return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a);
            };
            out[0] = static_cast<std::uint8_t>(unmul((p >> 16) & 0xFF));
            out[1] = static_cast<std::uint8_t>(unmul((p >> 8) & 0xFF));
            out[2] = static_cast<std::uint8_t>(unmul(p & 0xFF));
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return image;
}

} // namespace engine

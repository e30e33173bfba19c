/*
 * Decodes PNG and JPEG data into an RGBA buffer, encodes that buffer as PNG, and converts it to
 * and from premultiplied ARGB. Loading picks the format from the leading bytes, checks that the
 * stream is complete, and passes it to a decoder that compares the header's size with the shared
 * pixel budget before allocating pixels. Decoders report failure as a non-empty string, which the
 * loader logs after emptying the picture. The budget is the only state shared between pictures,
 * and it is atomic so that threads can decode while another changes it.
 */
#include "engine/image/Image.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
// After <cstdio>: jpeglib.h uses FILE and size_t.
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace engine {

namespace {

std::atomic<std::uint64_t> pixelBudget{Image::kDefaultPixelBudget};

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// A progressive JPEG may hold any number of scans, each a pass over the whole picture.
constexpr int kMaxJpegScans = 256;

std::uint32_t readBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Walks the chunks: each must fit, carry a correct CRC, and the stream must reach IEND.
// Returns an empty string when the structure is sound, else what is wrong.
std::string checkPngChunks(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = sizeof(kPngSignature);
    while (true) {
        // A chunk has 12 bytes besides its data: length, type and checksum, four each. `pos` never
        // passes `size`, because the length test below bounds every step, so these unsigned
        // subtractions cannot wrap.
        if (size - pos < 12) {
            return "truncated PNG (no IEND chunk)";
        }
        const std::uint32_t length = readBigEndian32(data + pos);
        if (length > size - pos - 12) {
            return "truncated PNG chunk";
        }
        const std::uint8_t* type = data + pos + 4;
        // The checksum covers the type and the data but not the length field, hence `length + 4`
        // bytes starting at the type.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, length + 4);
        if (crc != readBigEndian32(type + 4 + length)) {
            return "PNG chunk " + std::string(reinterpret_cast<const char*>(type), 4) +
                   " has a bad checksum";
        }
        // Bytes after IEND are ignored.
        if (std::memcmp(type, "IEND", 4) == 0) {
            return "";
        }
        pos += 12 + length;
    }
}

// Entropy-coded data stuffs every 0xFF, so a real end-of-image marker is the only FF D9.
bool jpegHasEndMarker(const std::uint8_t* data, std::size_t size) {
    // Searches backwards from the end, so extra bytes after the marker are tolerated, up to
    // roughly 4 KB; beyond that the data counts as truncated.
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

// Returns an empty string when the size is acceptable. The product is taken in 64 bits so large
// sides cannot wrap, and a picture exactly at the budget passes. With the default of 16,777,216
// pixels, 5000 x 4000 (20,000,000) is refused.
std::string overBudget(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const std::uint64_t budget = pixelBudget.load();
    if (width == 0 || height == 0) {
        return "no pixels";
    }
    // The limit on each side keeps a row of four-byte pixels within the range of a 32-bit int.
    if (pixels > budget || width > INT32_MAX / 4 || height > INT32_MAX / 4) {
        return std::to_string(width) + " x " + std::to_string(height) +
               " pixels is over the budget of " + std::to_string(budget);
    }
    return "";
}

// libjpeg reports errors by calling error_exit, which must not return: it jumps back into the
// decoding function, past no destructor of that function.
struct JpegErrors {
    // Must stay the first member: libjpeg only keeps a pointer to the manager, and the callbacks
    // cast that pointer back to JpegErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (extra bytes, a recoverable damaged stretch) are not printed.
void jpegQuiet(j_common_ptr) {
}

// Called by libjpeg while it works. It ends the decode through the same jump as a library error,
// once the 257th scan is reached, so a small file with a great many scans cannot keep the decoder
// busy without bound.
void jpegProgress(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->is_decompressor && decompress->input_scan_number > kMaxJpegScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
        std::longjmp(errors->jump, 1);
    }
}

} // namespace

void Image::setPixelBudget(std::uint64_t pixels) {
    pixelBudget = pixels;
}

std::uint64_t Image::getPixelBudget() {
    return pixelBudget.load();
}

Image::Image(int width, int height) {
    if (width > 0 && height > 0) {
        _width = width;
        _height = height;
        // The casts come before the multiplication because the byte count can exceed an int: 30000
        // x 30000 x 4 is 3.6 billion.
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
    // Emptied up front so that each early failure leaves no old picture behind; `clear` keeps the
    // capacity, which a following decode can reuse.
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
    const bool isPng = size >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, 8) == 0;
    if (isPng) {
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
    std::string why = isPng ? decodePng(data, size) : decodeJpeg(data, size);
    if (!why.empty()) {
        _width = 0;
        _height = 0;
        _pixels.clear();
        // A failed decode may already have sized the buffer for the whole picture, so the memory
        // is given back too.
        _pixels.shrink_to_fit();
        return fail(why);
    }
    return true;
}

std::string Image::decodePng(const std::uint8_t* data, std::size_t size) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // Reads only the header; the pixels wait for the finish call, which leaves room for the budget
    // check.
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        return png.message;
    }
    if (std::string why = overBudget(png.width, png.height); !why.empty()) {
        // Needed on this path because the finish call, which otherwise releases libpng's state, is
        // not reached.
        png_image_free(&png);
        return why;
    }
    // Set before the buffer is sized, since PNG_IMAGE_SIZE derives the bytes per pixel from it.
    // libpng converts palette, grey and 16-bit pictures to this layout.
    png.format = PNG_FORMAT_RGBA;
    _pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, _pixels.data(), 0, nullptr)) {
        return png.message;
    }
    // The size is published only after the pixels are complete, so `empty()` stays true for a
    // partial decode.
    _width = static_cast<int>(png.width);
    _height = static_cast<int>(png.height);
    return "";
}

std::string Image::decodeJpeg(const std::uint8_t* data, std::size_t size) {
    // Zeroed so that the destroy call in the error branch also works if creation itself fails.
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    cinfo.err = jpeg_std_error(&errors.manager);
    // The overrides follow `jpeg_std_error`, which fills the manager with defaults and would
    // replace them.
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegQuiet;
    progress.progress_monitor = jpegProgress;
    // Armed before the first library call that can fail. An error in any later call returns here
    // with a non-zero value.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return errors.message;
    }
    jpeg_create_decompress(&cinfo);
    // Assigned after creation, because creating the decompressor clears the structure apart from
    // its error manager and client pointer.
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // No object with a destructor may live across a libjpeg call.
    {
        const std::string why = overBudget(cinfo.image_width, cinfo.image_height);
        if (!why.empty()) {
            jpeg_destroy_decompress(&cinfo);
            return why;
        }
    }
    // An extension of libjpeg-turbo that writes four bytes per pixel with alpha at 255, so rows
    // need no conversion. It must be chosen before decompression starts.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t{cinfo.output_width} * 4;
    _pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Points into the final buffer; the read call advances `output_scanline`, which moves both
        // the row and the loop.
        JSAMPROW row = _pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    _width = static_cast<int>(cinfo.output_width);
    _height = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return "";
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
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return loadFromMemory(bytes.data(), bytes.size(), path);
}

std::vector<std::uint8_t> Image::encodePng() const {
    std::vector<std::uint8_t> out;
    if (empty()) {
        return out;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(_width);
    png.height = static_cast<png_uint_32>(_height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call only measures the encoded size; the second one writes.
    if (!png_image_write_get_memory_size(png, size, 0, _pixels.data(), 0, nullptr)) {
        return out;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, _pixels.data(), 0, nullptr)) {
        out.clear();
        return out;
    }
    // Trims the vector to the byte count reported by the write.
    out.resize(size);
    return out;
}

bool Image::saveToPng(const std::string& path) const {
    const std::vector<std::uint8_t> png = encodePng();
    // Covers both an empty picture and a failed encode, so an existing file is not truncated in
    // either case.
    if (png.empty()) {
        log("image: nothing to write to " + path);
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A stream that failed to open also fails the write, so one test catches both.
    if (!out) {
        log("image: cannot write " + path);
        return false;
    }
    return true;
}

std::uint32_t Image::pixel(int x, int y) const {
    // The 0 returned here equals a fully transparent black pixel; callers cannot tell the two
    // apart.
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        return 0;
    }
    const std::uint8_t* p = _pixels.data() + (static_cast<std::size_t>(y) * _width + x) * 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// `dst` must hold `height()` rows of `stride` bytes, each with room for four bytes per pixel.
void Image::writePremultipliedArgb32(std::uint8_t* dst, int stride) const {
    for (int y = 0; y < _height; ++y) {
        const std::uint8_t* src = _pixels.data() + static_cast<std::size_t>(y) * _width * 4;
        auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < _width; ++x, src += 4) {
            const std::uint32_t a = src[3];
            auto mul = [a](std::uint32_t c) {
                // Divides by 255 with rounding, using only shifts. For c = 200 and a = 128, t is
                // 25728 and the result 100; with a = 255 the colour comes back unchanged.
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
                // Zero alpha has no recoverable colour and would divide by zero. The clamp handles
                // colours above their alpha, which valid premultiplied data does not contain.
                // Rounding makes a round trip lossy: 200 at alpha 128 is stored as 100 and returns
                // as 199.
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

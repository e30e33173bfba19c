/*
 * A shared set of helpers for random numbers, zlib data, text and small parsers. Most of them keep
 * no state; the exceptions are the random generator, which lives in the single instance, and the
 * inflate space, which each thread keeps for itself. Several build on others: uncompressBase64
 * chains base64_decode and decompress_string, while stringToRGB and queryToMap rest on split. The
 * zlib methods report failure by throwing, String2Int by returning false.
 */
#include "core/Tools.h"

#include "core/Base64.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// Passed to deflateInit_ and inflateInit_, which refuse to start when the library's major version
// differs or the size of z_stream does not match.
constexpr const char* kZlibVersion = "1.2.8";
constexpr std::size_t kWindow = 32768;

std::string zlibMessage(const char* prefix, int code, const z_stream& stream) {
    // zlib leaves msg null for some errors, and a null pointer must not be appended to a string.
    return std::string(prefix) + std::to_string(code) + ") " + (stream.msg ? stream.msg : "");
}

} // namespace

Tools* Tools::getInstance() {
    static Tools instance;
    return &instance;
}

Tools::Tools() : _generator(CreateGenerator()) {
}

std::mt19937 Tools::CreateGenerator() {
    std::random_device device("default");
    return std::mt19937(device());
}

float Tools::rand() {
    return _distribution(_generator);
}

std::string Tools::compress_string(const std::string& text, int level) {
    z_stream stream{};
    if (deflateInit_(&stream, level, kZlibVersion, static_cast<int>(sizeof(z_stream))) != Z_OK) {
        throw std::runtime_error("deflateInit failed while compressing.");
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());

    std::string out;
    char window[kWindow];
    int ret;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(window);
        stream.avail_out = sizeof(window);
        // All input is there from the start, so each call asks to finish. Z_OK means the window
        // filled up and more output waits; Z_STREAM_END means everything is out.
        ret = deflate(&stream, Z_FINISH);
        out.append(window, sizeof(window) - stream.avail_out);
    } while (ret == Z_OK);

    deflateEnd(&stream);
    if (ret != Z_STREAM_END) {
        throw std::runtime_error(zlibMessage("Exception during zlib compression: (", ret, stream));
    }
    return out;
}

namespace {

// Inflated bytes land here first, so that the result is one exact allocation filled by one
// copy; the space stays with the thread for the next payload unless it grew large.
struct InflateSpace {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;

    // Replaces the space by one of `wanted` bytes and carries over the first `used`. The new block
    // is allocated before the old one goes, so a failed allocation leaves the old space intact.
    // Pointers into the old block are void afterwards.
    void growTo(std::size_t wanted, std::size_t used) {
        auto grown = std::make_unique_for_overwrite<char[]>(wanted);
        if (used > 0) {
            std::memcpy(grown.get(), bytes.get(), used);
        }
        bytes = std::move(grown);
        size = wanted;
    }
};

constexpr std::size_t kKeptSpace = 8u << 20;

} // namespace

std::string Tools::decompress_string(const std::string& bytes) {
    // zlib counts input in a uInt, so a larger size would be cut short by the cast below.
    if (bytes.size() > std::numeric_limits<uInt>::max()) {
        throw std::runtime_error("Exception during zlib decompression: (" +
                                 std::to_string(Z_BUF_ERROR) + ") input larger than 4 GiB");
    }
    z_stream stream{};
    if (inflateInit_(&stream, kZlibVersion, static_cast<int>(sizeof(z_stream))) != Z_OK) {
        throw std::runtime_error("inflateInit failed while decompressing.");
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());

    thread_local InflateSpace space;
    // Created only after inflateInit_ succeeded, it ends the stream on every way out, throws
    // included. It also gives back a space above 8 MiB, so that one large payload does not hold
    // memory for the thread's lifetime.
    struct Release {
        z_stream& stream;
        ~Release() {
            inflateEnd(&stream);
            if (space.size > kKeptSpace) {
                space = {};
            }
        }
    } release{stream};
    // JSON inflates to some eight times its deflated size; the space doubles when short.
    const std::size_t guess =
        std::clamp<std::size_t>(bytes.size() * 8, 64u << 10, MAX_DECOMPRESSED_SIZE);
    // 1,000 bytes of input ask for the minimum of 65,536 and 10,000 bytes for 80,000. A space that
    // is already large enough is used again as it is.
    if (space.size < guess) {
        space.growTo(guess, 0);
    }
    std::size_t used = 0;
    int ret;
    for (;;) {
        const auto room = static_cast<uInt>(
            std::min<std::size_t>(space.size - used, std::numeric_limits<uInt>::max()));
        // Set anew in each round, because growTo may have moved the space.
        stream.next_out = reinterpret_cast<Bytef*>(space.bytes.get() + used);
        stream.avail_out = room;
        ret = inflate(&stream, Z_NO_FLUSH);
        used += room - stream.avail_out;
        // Z_OK with room left means the input ran out; Z_OK with no room left means the output
        // needs a larger space and another round.
        if (ret != Z_OK || stream.avail_out > 0) {
            break;
        }
        if (space.size >= MAX_DECOMPRESSED_SIZE) {
            throw std::runtime_error("Exception during zlib decompression: (" +
                                     std::to_string(Z_BUF_ERROR) + ") output larger than 64 MiB");
        }
        space.growTo(std::min(space.size * 2, MAX_DECOMPRESSED_SIZE), used);
    }
    // With no input left this call makes no progress and returns Z_BUF_ERROR, so a payload that
    // was cut short throws below instead of returning partial text.
    if (ret == Z_OK) {
        // Input ended inside the stream: inflate's own word for it.
        ret = inflate(&stream, Z_NO_FLUSH);
    }
    if (ret != Z_STREAM_END) {
        throw std::runtime_error(
            zlibMessage("Exception during zlib decompression: (", ret, stream));
    }
    // The copy is made before release is destroyed, which may free the space.
    return std::string(space.bytes.get(), used);
}

std::string Tools::uncompressBase64(const std::string& text) {
    // base64_decode reports no errors, so damaged text shows up, if at all, as an exception from
    // the decompression.
    return decompress_string(base64_decode(text));
}

void Tools::replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty search text is found at every position, so the loop would not end.
    if (from.empty()) {
        return;
    }
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Steps over the inserted text, so replacing "a" by "aa" does not find its own result
        // again.
        pos += to.size();
    }
}

void Tools::newlineToSpace(std::string& text) {
    // Pairs go first so that "\r\n" becomes one space; the loop alone would make two.
    replaceAll(text, "\r\n", " ");
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
}

std::string Tools::join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += items[i];
    }
    return out;
}

std::vector<std::string> Tools::split(const std::string& text, char delimiter) {
    std::vector<std::string> out;
    split(text, delimiter, out);
    return out;
}

// Appends to out without clearing it. "a,,b" gives "a", "" and "b", but a delimiter at the end
// adds no empty piece: "a," gives just "a". Empty text gives nothing.
void Tools::split(const std::string& text, char delimiter, std::vector<std::string>& out) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Accepts digits with an optional leading "-"; a "+" or a space fails. Empty text and a lone "-"
// leave out untouched, while a later bad character leaves the digits read so far: "12x" returns
// false with out at 12.
bool Tools::String2Int(const std::string& text, int& out) {
    if (text.empty()) {
        return false;
    }
    const bool negative = text[0] == '-';
    if (negative && text.size() == 1) {
        return false;
    }
    // Unsigned 32-bit arithmetic: an overflow wraps instead of being undefined.
    std::uint32_t value = 0;
    out = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
        out = static_cast<int>(value);
    }
    if (negative) {
        // Negated while still unsigned, so "-2147483648" works although its positive value does
        // not fit an int.
        out = static_cast<int>(0u - value);
    }
    return true;
}

void Tools::stripDoubleQuotes(std::string& text) {
    if (!text.empty() && text.front() == '"') {
        text.erase(0, 1);
    }
    // Checked for emptiness again, since a text of one quote is empty after the first step.
    if (!text.empty() && text.back() == '"') {
        text.pop_back();
    }
}

std::vector<std::string> Tools::jsonArrToVectorString(const rapidjson::Value& array) {
    std::vector<std::string> out;
    if (!array.IsArray()) {
        return out;
    }
    for (const auto& item : array.GetArray()) {
        if (item.IsString()) {
            // The explicit length keeps NUL characters inside a string. Items that are not strings
            // are skipped, so positions can differ from those in the array.
            out.emplace_back(item.GetString(), item.GetStringLength());
        }
    }
    return out;
}

// Reads "R,G,B" with spaces allowed around the numbers: "255, 128,0" gives 255, 128 and 0. Missing
// or blank parts are 0, and parts beyond the third are ignored.
engine::Color3B Tools::stringToRGB(const std::string& text) {
    static constexpr const char* kSpace = " \t\n\r\f\v";
    const std::vector<std::string> pieces = split(text, ',');
    std::uint8_t components[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3 && i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        const std::size_t first = piece.find_first_not_of(kSpace);
        int value = 0;
        if (first != std::string::npos) {
            const std::size_t last = piece.find_last_not_of(kSpace);
            String2Int(piece.substr(first, last - first + 1), value);
        }
        // Keeps the low eight bits, so 300 becomes 44.
        components[i] = static_cast<std::uint8_t>(value);
    }
    return {components[0], components[1], components[2]};
}

std::map<std::string, std::string> Tools::queryToMap(const std::string& text) {
    std::map<std::string, std::string> out;
    for (const std::string& piece : split(text, '&')) {
        const std::vector<std::string> parts = split(piece, '=');
        // A piece without a value, "b" or "b=", splits into one part and is left out. When a key
        // repeats, the last value stays.
        if (parts.size() < 2) {
            continue;
        }
        out[parts[0]] = parts[1];
    }
    return out;
}

std::string Tools::getFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Without a slash the whole path is the name; a path ending in a slash gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

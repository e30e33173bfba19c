/*
 * Sends text through zlib compression and back, also by way of Base64, and then feeds in damaged
 * or oversized streams. Failures arrive as std::runtime_error, and their text is compared because
 * it carries zlib's code: -3 for bad data, -5 when no more progress is possible, as with input
 * that ends early.
 */
#include "core/Base64.h"
#include "core/Tools.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Turns the outcome of f into text, so a call that throws nothing gives "<no exception>" and fails
// the comparison readably. An exception of another type is not caught here and reaches the test
// framework.
std::string thrownMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no exception>";
}

TEST(ToolsPayload, CompressThenDecompressGivesTheTextBack) {
    Tools* tools = Tools::getInstance();
    std::string big;
    for (int i = 0; i < 20000; ++i) {
        big += "{\"_id\":\"q" + std::to_string(i) + "\",\"text\":\"Ibu kota Indonesia?\"},";
    }
    // Even the empty text packs into a header and a checksum, so two bytes can be demanded of it.
    // The big text is about 900 kB.
    for (const std::string& text : {std::string(), std::string("a"), big}) {
        const std::string packed = tools->compress_string(text, 9);
        ASSERT_GE(packed.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78) << "zlib header";
        EXPECT_EQ(tools->decompress_string(packed), text);
    }
}

TEST(ToolsPayload, UncompressBase64DecodesTheServersPayload) {
    Tools* tools = Tools::getInstance();
    const std::string json = "[{\"_id\":\"1\",\"text\":\"Gunung tertinggi di Jawa?\"}]";
    const std::string packed = tools->compress_string(json, 6);
    const std::string text = base64_encode(reinterpret_cast<const unsigned char*>(packed.data()),
                                           static_cast<unsigned>(packed.size()));
    EXPECT_EQ(tools->uncompressBase64(text), json);
}

TEST(ToolsPayload, DamagedStreamsThrowWithTheZlibPrefix) {
    Tools* tools = Tools::getInstance();
    const std::string packed = tools->compress_string(std::string(5000, 'x') + "akhir", 6);
    const std::string prefix = "Exception during zlib decompression: (";

    // What remains is valid as far as it goes, but the end of the stream never comes, so the code
    // is -5 and no zlib text follows it.
    const std::string truncated = packed.substr(0, packed.size() / 2);
    EXPECT_EQ(thrownMessage([&] { tools->decompress_string(truncated); }), prefix + "-5) ");

    std::string badChecksum = packed;
    // A zlib stream closes with an Adler-32 checksum. XOR with a nonzero value is sure to change
    // its last byte while the compressed data stay intact.
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x55);
    EXPECT_EQ(thrownMessage([&] { tools->decompress_string(badChecksum); }),
              prefix + "-3) incorrect data check");

    EXPECT_EQ(thrownMessage([&] { tools->decompress_string("not zlib at all"); }),
              prefix + "-3) incorrect header check");
    EXPECT_EQ(thrownMessage([&] { tools->decompress_string(""); }), prefix + "-5) ");
    // "!" is not in the Base64 alphabet, and the result matches that of the empty input above.
    EXPECT_EQ(thrownMessage([&] { tools->uncompressBase64("!!!!"); }), prefix + "-5) ");
}

TEST(ToolsPayload, RefusesOutputBeyondTheLimit) {
    Tools* tools = Tools::getInstance();
    // About 1 MB of zeros that would inflate to 65 MiB.
    const std::string bomb = tools->compress_string(std::string(65u << 20, '\0'), 9);
    const std::string message = thrownMessage([&] { tools->decompress_string(bomb); });
    // rfind() with position 0 can match only at the start, so the code and text after the prefix
    // are left open.
    EXPECT_EQ(message.rfind("Exception during zlib decompression: (", 0), 0u) << message;
}

TEST(ToolsPayload, CompressRejectsABadLevel) {
    // zlib levels run from 0 to 9, with -1 for the default, so 42 already fails in deflateInit.
    EXPECT_EQ(thrownMessage([] { Tools::getInstance()->compress_string("x", 42); }),
              "deflateInit failed while compressing.");
}

} // namespace

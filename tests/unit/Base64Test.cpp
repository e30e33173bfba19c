/*
 * Checks base64 in three ways: decoding against a table of complete, cut-off and interrupted
 * texts, encoding against known results, and both together on binary data.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, DecodeFollowsTheStopRules) {
    const std::pair<const char*, std::string> cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWE", "Ma"},        // partial group of three
        {"TQ", "M"},          // partial group of two
        {"TWFuT", "Man"},     // a single leftover gives nothing
        {"TWFu TWFu", "Man"}, // stops at a space
        {"TW=FuTWFu", "M"},   // stops at the first "="
        {"TWFu\xc3\xa9TWFu", "Man"},
        {"", ""},
        {"////", "\xff\xff\xff"},
        {"+++/", "\xfb\xef\xbf"},
    };
    // Each character carries 6 bits: "TWE" has 18, enough for two bytes, "TQ" has 12, enough for
    // one, and a lone character cannot fill a byte.
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(base64_decode(text), bytes) << text;
    }
}

TEST(Base64, EncodePadsTheLastGroup) {
    const auto encode = [](const std::string& s) {
        return base64_encode(reinterpret_cast<const unsigned char*>(s.data()),
                             static_cast<unsigned int>(s.size()));
    };
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("M"), "TQ==");
    EXPECT_EQ(encode("Ma"), "TWE=");
    EXPECT_EQ(encode("Man"), "TWFu");
    // These 20 bytes make six full groups and two bytes over, hence 28 characters with one "=".
    EXPECT_EQ(encode("any carnal pleasure."), "YW55IGNhcm5hbCBwbGVhc3VyZS4=");
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string all;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b) {
            all += static_cast<char>(b);
        }
        all.pop_back(); // vary the tail length
        // The length goes with the data because the first byte is zero, which would end a C string
        // at once.
        const std::string encoded = base64_encode(
            reinterpret_cast<const unsigned char*>(all.data()), static_cast<unsigned>(all.size()));
        EXPECT_EQ(base64_decode(encoded), all);
    }
}

} // namespace

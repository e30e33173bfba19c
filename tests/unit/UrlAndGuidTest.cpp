/*
 * Covers two separate value types: a URL split into its parts, and an id held as bytes with a text
 * form and a generator. ParseURL() returns an object whose errorCode tells whether the parts can
 * be used, and the port stays text until GetPort() turns it into a number. The generator draws its
 * bits from a source handed to it, so one test can fix them while another uses the desktop source.
 */
#include "core/Guid.h"
#include "core/LUrlParser.h"
#include "support/FixedUuidSource.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using LUrlParser::clParseURL;

TEST(LUrlParser, SplitsEveryPart) {
    // Delimiters are left out of the parts: the path has no leading slash, the query no "?" and
    // the fragment no "#". The scheme comes back in lower case.
    const clParseURL u = clParseURL::ParseURL(
        "HTTP://user:pw@graph.local:8080/v2.0/me/friends?limit=25&offset=50#top");
    ASSERT_EQ(u.errorCode, LUrlParser::URL_OK);
    EXPECT_EQ(u.scheme, "http");
    EXPECT_EQ(u.userName, "user");
    EXPECT_EQ(u.password, "pw");
    EXPECT_EQ(u.host, "graph.local");
    EXPECT_EQ(u.port, "8080");
    EXPECT_EQ(u.path, "v2.0/me/friends");
    EXPECT_EQ(u.query, "limit=25&offset=50");
    EXPECT_EQ(u.fragment, "top");
    int port = 0;
    EXPECT_TRUE(u.GetPort(port));
    EXPECT_EQ(port, 8080);
}

TEST(LUrlParser, BracketedHostAndFragmentWithoutQuery) {
    // Colons inside the brackets belong to the host, so the port starts only after "]:". Since "#"
    // comes first, the later "?" is part of the fragment and the query stays empty.
    const clParseURL u = clParseURL::ParseURL("ws://[::1]:3000/socket.io/#x?y");
    ASSERT_EQ(u.errorCode, LUrlParser::URL_OK);
    EXPECT_EQ(u.host, "[::1]");
    EXPECT_EQ(u.port, "3000");
    EXPECT_EQ(u.path, "socket.io/");
    EXPECT_EQ(u.query, "");
    EXPECT_EQ(u.fragment, "x?y");
}

TEST(LUrlParser, ErrorCodesLeaveEveryPartEmpty) {
    const std::pair<const char*, int> cases[] = {
        {"no colon here", LUrlParser::URL_NO_COLON},
        {"ht_tp://host/", LUrlParser::URL_BAD_SCHEME},
        {"http:/host/", LUrlParser::URL_NO_DOUBLE_SLASH},
        {"http://host", LUrlParser::URL_UNEXPECTED_END},
        {"http://host:80", LUrlParser::URL_UNEXPECTED_END},
        {"http://host?x=1", LUrlParser::URL_UNEXPECTED_END}, // the host runs to the end
        {"http://[::1]x/", LUrlParser::URL_NO_SLASH},
    };
    for (const auto& [url, code] : cases) {
        const clParseURL u = clParseURL::ParseURL(url);
        EXPECT_EQ(u.errorCode, code) << url;
        // The joined text is empty only if each of the eight parts is, so one comparison covers
        // them all.
        EXPECT_EQ(u.scheme + u.host + u.port + u.path + u.query + u.fragment + u.userName +
                      u.password,
                  "")
            << url;
        int port = 1;
        EXPECT_FALSE(u.GetPort(port));
    }
}

TEST(LUrlParser, GetPortRange) {
    // Ports from 1 to 65535 pass, and a missing port fails like one out of range. Letters after
    // the digits do not make the call fail.
    const std::pair<const char*, bool> cases[] = {
        {"http://h/", false},      {"http://h:0/", false},     {"http://h:1/", true},
        {"http://h:65535/", true}, {"http://h:65536/", false}, {"http://h:99999999999/", false},
        {"http://h:80ab/", true},
    };
    for (const auto& [url, ok] : cases) {
        int port = -1;
        EXPECT_EQ(clParseURL::ParseURL(url).GetPort(port), ok) << url;
    }
    EXPECT_EQ(clParseURL().errorCode, LUrlParser::URL_UNINITIALIZED);
}

std::string text(const Guid& g) {
    std::ostringstream out;
    out << g;
    return out.str();
}

TEST(GuidTest, TextFormAndParsing) {
    EXPECT_EQ(text(Guid()), "00000000-0000-0000-0000-000000000000");
    const Guid parsed("0123ABCD-ef01-2345-6789-abcdef012345");
    EXPECT_EQ(text(parsed), "0123abcd-ef01-2345-6789-abcdef012345");
    EXPECT_EQ(parsed.bytes().size(), 16u);
    EXPECT_EQ(Guid(text(parsed)), parsed);

    EXPECT_EQ(Guid("zz1").bytes(),
              std::vector<unsigned char>{0x00}); // non-hex is 0, odd tail dropped
    EXPECT_NE(Guid("00"), Guid());               // lengths differ
}

TEST(GuidTest, GeneratorPutsTheMostSignificantHalfFirst) {
    // Each 64-bit half is written from its highest byte down, so the first value opens the text as
    // 00112233-4455-6677.
    FixedUuidSource source({0x0011223344556677ULL, 0x8899aabbccddeeffULL});
    GuidGenerator generator(source);
    EXPECT_EQ(text(generator.newGuid()), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(GuidTest, DesktopSourceGivesVersionFourUuids) {
    platform::DesktopUuidSource source;
    GuidGenerator generator(source);
    const Guid a = generator.newGuid();
    const Guid b = generator.newGuid();
    EXPECT_NE(a, b);
    // In the UUID layout the upper four bits of byte 6 hold the version, and the top two bits of
    // byte 8 hold the variant; 0x80 under the mask 0xC0 means those two bits are 10.
    EXPECT_EQ(a.bytes()[6] >> 4, 4);
    EXPECT_EQ(a.bytes()[8] & 0xC0, 0x80);
}

} // namespace

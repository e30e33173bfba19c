/*
 * Checks both directions of the WebSocket framing and the UTF-8 test for text. Server frames are
 * built by hand and fed to the reader in reads of various sizes, and the events that come out are
 * compared with a table. Client frames go the other way: the writer appends them to a buffer, and
 * a small decoder here takes them apart independently of the reader, which refuses masked frames.
 * After a bad frame the reader reports an error and delivers nothing more.
 */
#include "platform/net/socketio/WebSocketFrames.h"
#include "platform/net/socketio/Utf8Check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::WebSocketFrameReader;
using platform::WebSocketOpcode;
using Kind = WebSocketFrameReader::Event::Kind;

// A server's frame: never masked; `first` is the whole first byte (FIN, reserved bits, opcode).
std::string serverFrame(unsigned char first, const std::string& payload) {
    // Nothing is validated here, so the tests can also build frames that break the rules, such as
    // a ping of 126 bytes.
    std::string frame(1, static_cast<char>(first));
    const std::size_t size = payload.size();
    // Up to 125 the length sits in the second byte; 126 there announces two length bytes and 127
    // eight, most significant first. A size of 300 gives 126, 0x01, 0x2C.
    if (size < 126) {
        frame += static_cast<char>(size);
    } else if (size <= 0xFFFF) {
        frame += static_cast<char>(126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xFF);
    } else {
        frame += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) {
            // Widened to 64 bits first, because shifting a 32-bit size_t by 56 would be undefined.
            // A size of 70000 ends in the bytes 01 11 70.
            frame += static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xFF);
        }
    }
    return frame + payload;
}

std::string text(const std::string& payload) {
    // 0x81 is the final-fragment bit plus opcode 1, a whole text message in one frame.
    return serverFrame(0x81, payload);
}

// An event in a form that can be kept and compared; for an error, the payload holds the error
// text.
struct Seen {
    Kind kind;
    std::string payload;
};

// Feeds the bytes in reads of `chunk` bytes (all at once when 0) and takes every event after
// each read, as the connection does; stops at the first error.
std::vector<Seen> read(const std::string& bytes, std::size_t chunk, std::size_t max = 1 << 20) {
    WebSocketFrameReader reader(max);
    std::vector<Seen> seen;
    const std::size_t step = chunk == 0 ? bytes.size() : chunk;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        const std::size_t n = std::min(step, bytes.size() - at);
        // space(n) gives room for n bytes and commit(n) hands them over, so the copy has to come
        // between the two.
        std::memcpy(reader.space(n), bytes.data() + at, n);
        reader.commit(n);
        // One read may complete several messages or none, so events are taken until None.
        for (auto event = reader.next(); event.kind != Kind::None; event = reader.next()) {
            // The payload is copied into a string of its own, since the reader ends with this
            // function and the result outlives it.
            seen.push_back(
                {event.kind, event.kind == Kind::Error ? event.error : std::string(event.payload)});
            // An error is returned again by every further next(), so without this return the loop
            // would not end.
            if (event.kind == Kind::Error) {
                return seen;
            }
        }
    }
    return seen;
}

TEST(WebSocketFrameReader, ReadsWholeMessagesHoweverTheBytesArrive) {
    // 70000 bytes need the 64-bit length and 300 the 16-bit one.
    const std::string big(70000, 'b');
    const std::string medium(300, 'm');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Seen> expected;
    };
    // A ping between fragments comes out before the message it interrupts, and the fragments then
    // arrive as one event of the first one's kind. The close payload is written as two literals
    // because the b of "bye" would otherwise be read as part of the hex escape; its first two
    // bytes are the code 1000.
    const Case cases[] = {
        {"several in one read",
         text("40") + text("42[\"a\"]") + text(""),
         {{Kind::Text, "40"}, {Kind::Text, "42[\"a\"]"}, {Kind::Text, ""}}},
        {"16-bit and 64-bit lengths",
         text(medium) + serverFrame(0x82, big),
         {{Kind::Text, medium}, {Kind::Binary, big}}},
        {"fragments with a ping between them",
         serverFrame(0x01, "he") + serverFrame(0x89, "p") + serverFrame(0x00, "ll") +
             serverFrame(0x80, "o") + text("next"),
         {{Kind::Ping, "p"}, {Kind::Text, "hello"}, {Kind::Text, "next"}}},
        {"a binary message in fragments",
         serverFrame(0x02, "\x01\x02") + serverFrame(0x80, "\x03"),
         {{Kind::Binary, "\x01\x02\x03"}}},
        {"control frames",
         serverFrame(0x8A, "") + serverFrame(0x88, "\x03\xE8"
                                                   "bye"),
         {{Kind::Pong, ""},
          {Kind::Close, "\x03\xE8"
                        "bye"}}},
        {"UTF-8 text",
         text("Jawaban \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
         {{Kind::Text, "Jawaban \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"}}},
    };
    for (const Case& c : cases) {
        // Reads of one byte split every header, length and multi-byte character; 3 and 7 make the
        // cuts fall at shifting places.
        for (std::size_t chunk : {0, 1, 3, 7}) {
            const std::vector<Seen> seen = read(c.bytes, chunk);
            // Stops the test here on a mismatch, as the loop below indexes both lists by the same
            // number.
            ASSERT_EQ(seen.size(), c.expected.size()) << c.name << ", reads of " << chunk;
            for (std::size_t i = 0; i < seen.size(); ++i) {
                EXPECT_EQ(seen[i].kind, c.expected[i].kind) << c.name << " #" << i;
                EXPECT_EQ(seen[i].payload, c.expected[i].payload) << c.name << " #" << i;
            }
        }
    }
}

TEST(WebSocketFrameReader, EndsTheStreamWithAClearErrorOnBadFrames) {
    std::string masked = text("x");
    // Sets the mask bit without adding a key; the bit alone must be enough for the refusal.
    masked[1] = static_cast<char>(masked[1] | 0x80);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t max;
        const char* error;
    };
    // The limit applies to the whole message, so two fragments of 60 bytes exceed 100 together.
    // The length near 2^64 comes as a bare header, so it has to be refused from the length alone,
    // without overflow and without waiting for a payload.
    const Case cases[] = {
        {"a message over the limit", text(std::string(101, 'x')), 100,
         "dropped a message larger than the limit of 100 bytes"},
        {"fragments over the limit together",
         serverFrame(0x01, std::string(60, 'x')) + serverFrame(0x80, std::string(60, 'x')), 100,
         "dropped a message larger than the limit of 100 bytes"},
        {"a length near 2^64", std::string("\x81\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10), 100,
         "dropped a message larger than the limit of 100 bytes"},
        {"an unknown data opcode", serverFrame(0x83, "x"), 100,
         "the server sent a frame of unknown opcode 3"},
        {"an unknown control opcode", serverFrame(0x8B, ""), 100,
         "the server sent a frame of unknown opcode 11"},
        {"a control frame over 125 bytes", serverFrame(0x89, std::string(126, 'p')), 1000,
         "the server sent a control frame that is fragmented or over 125 bytes"},
        {"a fragmented control frame", serverFrame(0x09, "p"), 100,
         "the server sent a control frame that is fragmented or over 125 bytes"},
        {"a continuation with nothing begun", serverFrame(0x80, "x"), 100,
         "the server continued a message it had not begun"},
        {"a message begun inside another", serverFrame(0x01, "a") + text("b"), 100,
         "the server began a message inside another"},
        {"reserved bits", serverFrame(0xC1, "x"), 100, "the server set reserved bits of a frame"},
        {"a masked frame", masked, 100, "the server sent a masked frame"},
        {"text that is not UTF-8", text("a\xC3("), 100, "the server sent text that is not UTF-8"},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {0, 1}) {
            // A good message goes first, to show that it is still delivered when the bad frame
            // arrives in the same read.
            const std::vector<Seen> seen = read(text("ok") + c.bytes, chunk, c.max);
            ASSERT_EQ(seen.size(), 2u) << c.name << ", reads of " << chunk;
            EXPECT_EQ(seen[0].payload, "ok") << c.name;
            EXPECT_EQ(seen[1].kind, Kind::Error) << c.name;
            EXPECT_EQ(seen[1].payload, c.error) << c.name;
        }
    }
}

// With a limit of 4, "four" just fits and "fives" is one byte over. The valid "ok" behind it is
// not delivered: the second call repeats the error.
TEST(WebSocketFrameReader, AnErrorStaysAndAMessageAtTheLimitPasses) {
    WebSocketFrameReader reader(4);
    const std::string bytes = text("four") + text("fives") + text("ok");
    std::memcpy(reader.space(bytes.size()), bytes.data(), bytes.size());
    reader.commit(bytes.size());
    EXPECT_EQ(reader.next().payload, "four");
    EXPECT_EQ(reader.next().kind, Kind::Error);
    EXPECT_EQ(reader.next().kind, Kind::Error);
}

// Undoes the client's masking: the header's fields and the payload as sent.
struct Unmasked {
    unsigned char first;
    bool masked;
    std::size_t headerSize;
    std::string payload;
};

// Takes exactly one frame: all that follows the header counts as payload and must match the stated
// length, so a buffer of several frames has to be cut first.
Unmasked unmask(const std::string& frame) {
    Unmasked out{static_cast<unsigned char>(frame[0]), (frame[1] & 0x80) != 0, 2, {}};
    std::uint64_t length = frame[1] & 0x7F;
    if (length >= 126) {
        const std::size_t bytes = length == 126 ? 2 : 8;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            // Goes through unsigned char, since a byte of 0x80 or more in a signed char would fill
            // the upper bits with ones.
            length = (length << 8) | static_cast<unsigned char>(frame[2 + i]);
        }
        out.headerSize += bytes;
    }
    const std::string key = frame.substr(out.headerSize, 4);
    // The key counts as part of the header: 2 + 4 = 6 bytes for short payloads, 2 + 2 + 4 = 8 and
    // 2 + 8 + 4 = 14 for longer ones.
    out.headerSize += 4;
    out.payload = frame.substr(out.headerSize);
    EXPECT_EQ(out.payload.size(), length);
    for (std::size_t i = 0; i < out.payload.size(); ++i) {
        // Masking is an XOR with the key repeated every four bytes, so applying it again restores
        // the payload.
        out.payload[i] = static_cast<char>(out.payload[i] ^ key[i % 4]);
    }
    return out;
}

TEST(WebSocketFrameWriter, MasksEveryFrameWithTheLengthInTheSmallestForm) {
    struct Case {
        std::size_t size;
        std::size_t headerSize;
    };
    // Sizes on both sides of each change of form: 125 and 126, 65535 and 65536.
    const Case cases[] = {{0, 6}, {5, 6}, {125, 6}, {126, 8}, {65535, 8}, {65536, 14}};
    for (const Case& c : cases) {
        std::string payload(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i) {
            payload[i] = static_cast<char>('a' + i % 26);
        }
        // The writer appends, so what the buffer already holds must survive.
        std::string out = "before";
        platform::appendWebSocketFrame(out, WebSocketOpcode::Text, payload, 0xA1B2C3D4u);
        ASSERT_EQ(out.substr(0, 6), "before");
        const Unmasked frame = unmask(out.substr(6));
        EXPECT_EQ(frame.first, 0x81) << c.size;
        EXPECT_TRUE(frame.masked) << c.size;
        EXPECT_EQ(frame.headerSize, c.headerSize) << c.size;
        EXPECT_EQ(frame.payload, payload) << c.size;
        if (c.size >= 8) {
            // unmask would also accept a mask that changes nothing, so the bytes on the wire are
            // compared with the payload as well.
            EXPECT_NE(out.substr(6 + c.headerSize), payload) << "not masked: " << c.size;
        }
    }
    std::string two;
    // The close frame takes 2 + 4 + 2 = 8 bytes, so the pong begins at index 8.
    platform::appendWebSocketFrame(two, WebSocketOpcode::Close, "\x03\xE8", 1);
    platform::appendWebSocketFrame(two, WebSocketOpcode::Pong, "p", 2);
    EXPECT_EQ(static_cast<unsigned char>(two[0]), 0x88);
    EXPECT_EQ(unmask(two.substr(0, 8)).payload, "\x03\xE8");
    EXPECT_EQ(static_cast<unsigned char>(two[8]), 0x8A);
    EXPECT_EQ(unmask(two.substr(8)).payload, "p");
}

TEST(Utf8Check, TellsWellFormedTextFromTheRest) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // The refused forms include a slash spelled in two or three bytes where one does, the
    // surrogate U+D800, and U+110000, one past the highest code point. Some faults follow eight or
    // more ASCII bytes, so a check that skips plain text in blocks still has to find them.
    const Case cases[] = {
        {"ASCII longer than a word", "plain ascii text, long enough", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"the highest code point", "\xF4\x8F\xBF\xBF", true},
        {"a stray continuation", "abc\x80", false},
        {"cut short at the end", "abcdefgh\xE2\x82", false},
        {"an overlong slash", "\xC0\xAF", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", false},
        {"a bad byte after a long ASCII run", "12345678\xFF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isUtf8(c.text), c.ok) << c.name;
    }
}

} // namespace

/*
 * Pins down the text side of the WebSocket opening handshake: the key made from 16 bytes, the
 * accept value derived from that key, the request that carries it, and the reason given for
 * refusing a server's answer. The tests share one key and accept pair, so a change in how either
 * is derived shows up in several of them.
 */
#include "platform/net/socketio/WebSocketUpgrade.h"

#include <gtest/gtest.h>

namespace {

using platform::WebSocketUpgradeAnswer;

// The key and accept value of the protocol's own example.
constexpr const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";
constexpr const char* kAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

TEST(WebSocketUpgrade, KeyAndAcceptAreBase64OfTheRightBytes) {
    std::array<std::uint8_t, 16> sample{};
    // The text has exactly 16 characters, so the loop fills the array and leaves the terminating
    // null out.
    const char* nonce = "the sample nonce";
    for (int i = 0; i < 16; ++i) {
        sample[i] = static_cast<std::uint8_t>(nonce[i]);
    }
    EXPECT_EQ(platform::makeWebSocketKey(sample), kKey);
    EXPECT_EQ(platform::webSocketAccept(kKey), kAccept);
}

TEST(WebSocketUpgrade, RequestAsksForVersion13WithTheKey) {
    EXPECT_EQ(platform::webSocketUpgradeRequest("host:3000", "/socket.io/?EIO=4", kKey),
              "GET /socket.io/?EIO=4 HTTP/1.1\r\nHost: host:3000\r\nUpgrade: websocket\r\n"
              "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
              "Sec-WebSocket-Version: 13\r\n\r\n");
}

TEST(WebSocketUpgrade, OnlyAMatchingSwitchIsAccepted) {
    struct Case {
        const char* name;
        WebSocketUpgradeAnswer answer;
        // An empty text means the answer was accepted; otherwise the exact wording is compared.
        const char* refusal;
    };
    const Case cases[] = {
        {"accepted", {101, "websocket", "Upgrade", kAccept}, ""},
        {"tokens in other cases and lists", {101, "WebSocket", "keep-alive, upgrade", kAccept}, ""},
        {"not switching", {400, "", "", ""}, "the server answered 400 instead of 101"},
        {"no upgrade field",
         {101, "", "Upgrade", kAccept},
         "the server's answer does not upgrade to WebSocket"},
        {"no connection token",
         {101, "websocket", "close", kAccept},
         "the server's answer does not upgrade to WebSocket"},
        {"a wrong accept",
         {101, "websocket", "Upgrade", "AAAAAAAAAAAAAAAAAAAAAAAAAAA="},
         "the server's Sec-WebSocket-Accept does not match the key"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::webSocketUpgradeRefusal(c.answer, kKey), c.refusal) << c.name;
    }
}

} // namespace

/*
 * Builds the client's HTTP upgrade request and judges the server's answer to it. A key made from
 * random bytes goes into the request, and the same key must later be passed to
 * webSocketUpgradeRefusal(), which recomputes the expected accept value from it. No state is kept
 * between the two steps.
 */
#include "platform/net/socketio/WebSocketUpgrade.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

constexpr std::string_view kAcceptSuffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Every started group of 3 bytes becomes 4 characters: 16 bytes give 24 and a 20-byte SHA-1 digest
// gives 28. EVP_EncodeBlock also writes a terminating zero, which falls on the string's own
// terminator and is not counted in its result.
std::string base64(const unsigned char* bytes, int size) {
    std::string text(static_cast<std::size_t>(4 * ((size + 2) / 3)), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, size);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for negative values other than EOF, so a char is made unsigned
        // first.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether a comma-separated field holds `token`.
bool hasToken(std::string_view field, std::string_view token) {
    while (!field.empty()) {
        const std::size_t comma = field.find(',');
        // Without a comma, find gives npos and substr takes the whole rest.
        if (equalsIgnoringCase(trimmed(field.substr(0, comma)), token)) {
            return true;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        field.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

std::string makeWebSocketKey(const std::array<std::uint8_t, 16>& random) {
    return base64(random.data(), static_cast<int>(random.size()));
}

std::string webSocketAccept(std::string_view key) {
    std::string text(key);
    text += kAcceptSuffix;
    unsigned char digest[SHA_DIGEST_LENGTH];
    // The hash covers the key's base64 text as sent, not the 16 bytes it encodes.
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return base64(digest, SHA_DIGEST_LENGTH);
}

std::string webSocketUpgradeRequest(std::string_view host, std::string_view target,
                                    std::string_view key) {
    std::string request;
    request.reserve(256);
    request.append("GET ").append(target).append(" HTTP/1.1\r\nHost: ").append(host);
    request.append("\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ");
    request.append(key).append("\r\nSec-WebSocket-Version: 13\r\n\r\n");
    return request;
}

std::string webSocketUpgradeRefusal(const WebSocketUpgradeAnswer& answer, std::string_view key) {
    if (answer.status != 101) {
        return "the server answered " + std::to_string(answer.status) + " instead of 101";
    }
    // Both fields may list several values, so "keep-alive, Upgrade" passes for Connection.
    if (!hasToken(answer.upgrade, "websocket") || !hasToken(answer.connection, "upgrade")) {
        return "the server's answer does not upgrade to WebSocket";
    }
    // Compared exactly, since case matters in base64.
    if (trimmed(answer.accept) != webSocketAccept(key)) {
        return "the server's Sec-WebSocket-Accept does not match the key";
    }
    return {};
}

} // namespace platform

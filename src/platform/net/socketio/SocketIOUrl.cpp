/*
 * Splits a channel URL into what a WebSocket client needs to connect: host, port, namespace, Host
 * header and request target. The text is cut from the left, scheme first, then authority, path and
 * query, and a fragment is dropped. The path becomes the Socket.IO namespace, while the HTTP
 * request goes to a fixed path with the URL's query appended. The first broken rule ends parsing
 * with a reason.
 */
#include "platform/net/socketio/SocketIOUrl.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {

namespace {

// Returns false so that a check can report and leave in one statement; a null `error` drops the
// reason.
bool fail(std::string* error, const char* why) {
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

} // namespace

bool SocketIOUrl::parse(const std::string& url, SocketIOUrl& out, std::string* error) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return fail(error, "not an absolute URL");
    }
    const std::string scheme = lower(url.substr(0, schemeEnd));
    SocketIOUrl result;
    if (scheme == "http" || scheme == "ws") {
        result.secure = false;
    } else if (scheme == "https" || scheme == "wss") {
        result.secure = true;
    } else {
        return fail(error, "scheme is not http, https, ws or wss");
    }

    std::string rest = url.substr(schemeEnd + 3);
    // Without a '#', find gives npos and substr keeps the whole text.
    rest = rest.substr(0, rest.find('#'));
    if (!printable(rest)) {
        return fail(error, "URL holds spaces or characters outside printable ASCII");
    }
    // A query may follow the host directly: "host?x=1" has authority "host", an empty path and
    // query "x=1".
    const size_t authorityEnd = rest.find_first_of("/?");
    const std::string authority = rest.substr(0, authorityEnd);
    std::string path;
    std::string query;
    if (authorityEnd != std::string::npos) {
        std::string tail = rest.substr(authorityEnd);
        const size_t queryStart = tail.find('?');
        if (queryStart != std::string::npos) {
            query = tail.substr(queryStart + 1);
            tail.resize(queryStart);
        }
        path = tail;
    }
    if (authority.find('@') != std::string::npos) {
        return fail(error, "user info in the URL is not supported");
    }

    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) {
            return fail(error, "unterminated IPv6 address");
        }
        result.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return fail(error, "junk after the IPv6 address");
            }
            portText = after.substr(1);
        }
    } else {
        // The first colon splits, so IPv6 needs brackets: "::1" without them leaves an empty host
        // and is refused.
        const size_t colon = authority.find(':');
        result.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    if (result.host.empty()) {
        return fail(error, "no host");
    }
    const char* defaultPort = result.secure ? "443" : "80";
    if (portText.empty()) {
        result.port = defaultPort;
    } else {
        // from_chars has to consume the whole text, which refuses "80x"; an overflow sets ec.
        // Writing the number back turns "0080" into "80", so the default-port comparison below
        // holds.
        unsigned port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 ||
            port > 65535) {
            return fail(error, "bad port");
        }
        result.port = std::to_string(port);
    }

    // "/1234//" becomes "/1234", while a lone "/" stays.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    result.nsp = path.empty() ? "/" : path;
    // Socket.IO packets end the namespace with a comma, so one inside it would be ambiguous.
    if (result.nsp.find(',') != std::string::npos) {
        return fail(error, "namespace holds ','");
    }

    const bool ipv6 = result.host.find(':') != std::string::npos;
    result.hostField = ipv6 ? "[" + result.host + "]" : result.host;
    if (result.port != defaultPort) {
        result.hostField += ":" + result.port;
    }
    result.target = "/socket.io/?EIO=4&transport=websocket";
    if (!query.empty()) {
        result.target += "&" + query;
    }
    // `out` changes on success alone; a refused URL leaves it as it was.
    out = std::move(result);
    return true;
}

} // namespace platform

/*
 * Splits a URL in one pass from left to right, with pos marking the first character not yet used.
 * The parts come in the order scheme, user and password, host, port, path, query and fragment,
 * each loop stopping at the character that opens the next part. Any error leaves through failed,
 * and the port stays text until GetPort reads it.
 */
#include "core/LUrlParser.h"

#include <cctype>

namespace LUrlParser {

namespace {

// Starts from a fresh object, so parts read before the error do not reach the caller.
clParseURL failed(int code) {
    clParseURL result;
    result.errorCode = code;
    return result;
}

bool isSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-';
}

} // namespace

clParseURL clParseURL::ParseURL(const std::string& url) {
    clParseURL r;
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) {
        return failed(URL_NO_COLON);
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeChar(url[i])) {
            return failed(URL_BAD_SCHEME);
        }
        r.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    }
    std::size_t pos = colon + 1;
    // With the colon as last character pos equals the size, which compare accepts; it finds no
    // "//" and the error follows.
    if (url.compare(pos, 2, "//") != 0) {
        return failed(URL_NO_DOUBLE_SLASH);
    }
    pos += 2;

    // User part: only when an "@" comes before the first "/".
    const std::size_t slash = url.find('/', pos);
    const std::size_t at = url.find('@', pos);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        while (pos < url.size() && url[pos] != ':' && url[pos] != '@') {
            r.userName += url[pos++];
        }
        if (pos < url.size() && url[pos] == ':') {
            ++pos;
            while (pos < url.size() && url[pos] != '@') {
                r.password += url[pos++];
            }
        }
        if (pos >= url.size() || url[pos] != '@') {
            return failed(URL_NO_AT_SIGN);
        }
        ++pos;
    }

    // A bracketed host such as "[::1]" is taken whole, brackets included, because its colons would
    // otherwise start the port.
    if (pos < url.size() && url[pos] == '[') {
        const std::size_t close = url.find(']', pos);
        const std::size_t end = close == std::string::npos ? url.size() : close + 1;
        r.host = url.substr(pos, end - pos);
        pos = end;
    } else {
        while (pos < url.size() && url[pos] != ':' && url[pos] != '/') {
            r.host += url[pos++];
        }
    }

    if (pos < url.size() && url[pos] == ':') {
        ++pos;
        while (pos < url.size() && url[pos] != '/') {
            r.port += url[pos++];
        }
    }

    if (pos >= url.size()) {
        return failed(URL_UNEXPECTED_END);
    }
    if (url[pos] != '/') {
        return failed(URL_NO_SLASH);
    }
    ++pos;

    while (pos < url.size() && url[pos] != '?' && url[pos] != '#') {
        r.path += url[pos++];
    }
    if (pos < url.size() && url[pos] == '?') {
        ++pos;
        while (pos < url.size() && url[pos] != '#') {
            r.query += url[pos++];
        }
    }
    if (pos < url.size() && url[pos] == '#') {
        r.fragment = url.substr(pos + 1);
    }
    r.errorCode = URL_OK;
    return r;
}

bool clParseURL::GetPort(int& out) const {
    if (errorCode != URL_OK) {
        return false;
    }
    long value = 0;
    for (char c : port) {
        // Reading stops at the first character that is not a digit, so "80x" gives 80.
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits cannot overflow value.
        if (value > 65535) {
            return false;
        }
    }
    // Catches an empty port too; out is written only on success.
    if (value < 1) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

} // namespace LUrlParser

#pragma once

#include <string>

namespace LUrlParser {

enum {
    URL_OK = 0,
    URL_UNINITIALIZED = 1,
    URL_NO_COLON = 2,
    URL_BAD_SCHEME = 3,
    URL_NO_DOUBLE_SLASH = 4,
    URL_NO_AT_SIGN = 5,
    URL_UNEXPECTED_END = 6,
    URL_NO_SLASH = 7,
};

// The parts of one URL; every text is "" unless errorCode is URL_OK.
class clParseURL {
public:
    int errorCode = URL_UNINITIALIZED;
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
    std::string query;
    std::string fragment;
    std::string userName;
    std::string password;

    static clParseURL ParseURL(const std::string& url);

    // The port as a number from 1 to 65535; false otherwise.
    bool GetPort(int& out) const;

    bool IsValid() const { return errorCode == URL_OK; }
};

} // namespace LUrlParser

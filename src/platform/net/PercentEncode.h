#pragma once

#include <string>

namespace platform {

// Percent-encodes every byte but the unreserved characters of RFC 3986 (A-Z a-z 0-9 - . _ ~),
// so that the text stays one path segment or one query value.
std::string percentEncode(const std::string& text);

} // namespace platform

/*
 * Feeds the input as text to the URL parser and its port reader, then to Guid and its stream
 * output.
 */
#include "core/Guid.h"
#include "core/LUrlParser.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto url = LUrlParser::clParseURL::ParseURL(text);
    int port = 0;
    url.GetPort(port);
    std::ostringstream out;
    out << Guid(text);
    return 0;
}

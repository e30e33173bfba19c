// The push stream: Server-Sent Events bytes fed in pieces of sizes the input picks.
#include "platform/push/SseParser.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t events = 0;
    // Small limits, so that inputs of fuzzing size reach them too.
    platform::SseParser parser(
        [&](const std::string& event, const std::string& payload) {
            events += event.size() + payload.size();
        },
        64, 256);
    // The first byte sets the piece length, so a line or a CRLF may be split anywhere.
    const std::size_t piece = size == 0 ? 1 : data[0] % 17 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = size == 0 ? 0 : 1; at < bytes.size(); at += piece) {
        static_cast<void>(parser.feed(bytes.substr(at, piece)));
    }
    parser.reset();
    static_cast<void>(parser.feed(bytes));
    return 0;
}

// Every JSON reply handler of the game fed the same arbitrary text (see ReplyHandlers.cpp).
#include "ReplyHandlers.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::headlessGame();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const fuzz::ReplyHandler& handler : fuzz::replyHandlers()) {
        handler.feed(text);
        fuzz::frame();
    }
    fuzz::answerRequests("");
    fuzz::headlessGame().http.cancelled.clear();
    return 0;
}

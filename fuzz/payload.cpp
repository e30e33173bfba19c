// The question payload from the wire: Base64, zlib, JSON, the question set.
#include "Quiet.h"
#include "core/Tools.h"
#include "core/World.h"

#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A std::runtime_error from this chain ends only the first attempt, and the run goes on.
    try {
        World::getInstance()->parseSoal(Tools::getInstance()->uncompressBase64(text));
    } catch (const std::runtime_error&) {
    }
    // The raw text is parsed too, so the question parser is reached by input that is not Base64.
    World::getInstance()->parseSoal(text);
    World* world = World::getInstance();
    // The indexes run from -1 to 7.
    for (int i = -1; i < 8; ++i) {
        world->getAnswerIdByIndexAndText(i, text);
        world->getAnswerTextByQIndexAndAnswerId(i, text);
    }
    Tools::getInstance()->stringToRGB(text);
    Tools::getInstance()->queryToMap(text);
    return 0;
}

// Atlas description files from untrusted text.
#include "engine/texture/AtlasFile.h"

#include <cstdint>
#include <string>
#include <string_view>

// The parsed result and the error text are both dropped; the run just has to end normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    engine::parseAtlasFile(std::string_view(reinterpret_cast<const char*>(data), size), error);
    return 0;
}

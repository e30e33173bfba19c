#pragma once

#include <string_view>

namespace platform {

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or code points above
// U+10FFFF, no sequence cut short.
bool isUtf8(std::string_view text);

} // namespace platform

#pragma once

#include <cstddef>
#include <string_view>

// Checks of values from outside (server replies, push messages) before they become part of a
// file path or a URL. A value that fails is refused, never repaired.
namespace safename {

// The longest file name the file systems we write to take, in bytes.
inline constexpr std::size_t MAX_FILE_NAME = 255;

// A game id: one or more decimal digits.
[[nodiscard]] bool isGameId(std::string_view value);
// A plain file name (a picture or icon name): not empty, not "." or "..", no "/", "\\" or NUL,
// at most MAX_FILE_NAME bytes.
[[nodiscard]] bool isFileName(std::string_view value);

} // namespace safename

/*
 * Two checks without state that judge a value by its characters and, for file names, its length.
 */
#include "core/SafeName.h"

#include <algorithm>

namespace safename {

bool isGameId(std::string_view value) {
    return !value.empty() &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isFileName(std::string_view value) {
    return !value.empty() && value != "." && value != ".." && value.size() <= MAX_FILE_NAME &&
           value.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace safename

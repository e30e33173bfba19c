/*
 * Tests two checks on names: a game id must be one or more ASCII digits, and a file name must be a
 * single path component of 1 to 255 bytes.
 */
#include "core/SafeName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SafeName, GameIdsAreDecimalDigits) {
    // The explicit length 2 keeps the zero byte in the string, which a plain literal would lose.
    const std::pair<std::string, bool> cases[] = {
        {"1001", true},
        {"0", true},
        {"", false},
        {"10a1", false},
        {"-1", false},
        {"1/../2", false},
        {"1 ", false},
        {"１", false},
        {"12%2F", false},
        {"1001\n", false},
        {std::string("1\0", 2), false},
    };
    for (const auto& [value, ok] : cases) {
        EXPECT_EQ(safename::isGameId(value), ok) << value;
    }
}

TEST(SafeName, FileNamesArePlain) {
    // Dots are refused only as the whole names "." and "..", so "..png" and "..." pass.
    const std::pair<std::string, bool> cases[] = {
        {"sains.png", true},
        {"Tata Surya.jpg", true},
        {"..png", true},
        {"...", true},
        {std::string(255, 'a'), true},
        {"", false},
        {".", false},
        {"..", false},
        {"../sains.png", false},
        {"icon/sains.png", false},
        {"/etc/passwd", false},
        {"..\\sains.png", false},
        {std::string("a\0b.png", 7), false},
        {std::string(256, 'a'), false},
    };
    for (const auto& [value, ok] : cases) {
        EXPECT_EQ(safename::isFileName(value), ok) << value;
    }
}

} // namespace

#pragma once

#include <string>

// Base64 of RFC 4648 with the standard alphabet; the last group is padded with "=".
std::string base64_encode(const unsigned char* bytes, unsigned int length);

// Reads groups of four characters and stops at the first "=" or at the first character outside
// the alphabet. A final group of 2 or 3 characters gives 1 or 2 bytes; a single one gives none.
std::string base64_decode(const std::string& text);

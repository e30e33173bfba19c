#pragma once

#include "engine/base/Color.h"

#include <rapidjson/document.h>

#include <map>
#include <random>
#include <string>
#include <vector>

// Small text and payload utilities.
class Tools {
public:
    static Tools* getInstance();

    // zlib streams (header and checksum) with 32768-byte work buffers. Both throw
    // std::runtime_error on failure.
    std::string compress_string(const std::string& text, int level);
    std::string decompress_string(const std::string& bytes);
    // decompress_string(base64_decode(text)): the servers' compressed payloads.
    std::string uncompressBase64(const std::string& text);

    void replaceAll(std::string& text, const std::string& from, const std::string& to);
    void newlineToSpace(std::string& text);
    std::string join(const std::vector<std::string>& items, const std::string& separator);
    std::vector<std::string> split(const std::string& text, char delimiter);
    void split(const std::string& text, char delimiter, std::vector<std::string>& out);
    bool String2Int(const std::string& text, int& out);
    void stripDoubleQuotes(std::string& text);
    std::vector<std::string> jsonArrToVectorString(const rapidjson::Value& array);
    engine::Color3B stringToRGB(const std::string& text);
    std::map<std::string, std::string> queryToMap(const std::string& text);
    std::string getFileName(const std::string& path);

    // Uniform in [0, 1).
    float rand();
    static std::mt19937 CreateGenerator();

    // The most a payload may inflate to.
    static constexpr std::size_t MAX_DECOMPRESSED_SIZE = 64u << 20;

private:
    Tools();

    std::mt19937 _generator;
    std::uniform_real_distribution<float> _distribution{0.0f, 1.0f};
};

/*
 * Reads the members of one JSON object into typed values and records the first mismatch under a
 * path such as /root/size/1. Presence is tested before a member is fetched, and its type before
 * its value, because RapidJSON asserts on a missing member or a wrong type. Fixed-length float
 * arrays share one helper, and failures go through fail(), whose error slot nested readers share,
 * so callers can chain getters with || and stop at the first false.
 */
#include "engine/ui/LayoutJson.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

std::string LayoutJson::memberPath(std::string_view key) const {
    return _path + "/" + std::string(key);
}

bool LayoutJson::fail(const std::string& path, const std::string& message) const {
    // An empty message means that nothing has failed yet, so a message passed in must not be empty
    // or a later error would replace it. The slot is held by reference, which lets this const
    // method write to it.
    if (_error.message.empty()) {
        _error.path = path;
        _error.message = message;
    }
    return false;
}

bool LayoutJson::onlyMembers(const std::vector<std::string_view>& allowed) const {
    for (auto it = _object.MemberBegin(); it != _object.MemberEnd(); ++it) {
        const std::string_view name(it->name.GetString(), it->name.GetStringLength());
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            return fail(memberPath(name), "unknown member");
        }
    }
    return true;
}

bool LayoutJson::getObject(const char* key, bool& present) const {
    present = has(key);
    if (present && !member(key).IsObject()) {
        return fail(memberPath(key), "expected an object");
    }
    return true;
}

bool LayoutJson::getBool(const char* key, bool& out) const {
    if (!has(key)) {
        return true;
    }
    if (!member(key).IsBool()) {
        return fail(memberPath(key), "expected true or false");
    }
    out = member(key).GetBool();
    return true;
}

bool LayoutJson::getInt(const char* key, int& out) const {
    if (!has(key)) {
        return true;
    }
    // IsInt holds only for whole numbers that fit an int, so both 3.0 and 3000000000 are refused.
    if (!member(key).IsInt()) {
        return fail(memberPath(key), "expected an integer");
    }
    out = member(key).GetInt();
    return true;
}

bool LayoutJson::getFloat(const char* key, float& out) const {
    if (!has(key)) {
        return true;
    }
    if (!member(key).IsNumber()) {
        return fail(memberPath(key), "expected a number");
    }
    out = static_cast<float>(member(key).GetDouble());
    return true;
}

bool LayoutJson::getByte(const char* key, std::uint8_t& out) const {
    if (!has(key)) {
        return true;
    }
    // IsInt comes first because GetInt may only be called on such a value. The range test then
    // refuses -1 and 256, which the cast below would wrap to 255 and 0.
    if (!member(key).IsInt() || member(key).GetInt() < 0 || member(key).GetInt() > 255) {
        return fail(memberPath(key), "expected an integer from 0 to 255");
    }
    out = static_cast<std::uint8_t>(member(key).GetInt());
    return true;
}

bool LayoutJson::getString(const char* key, std::string& out) const {
    if (!has(key)) {
        return true;
    }
    if (!member(key).IsString()) {
        return fail(memberPath(key), "expected a string");
    }
    // The length is passed along so that a text with an embedded zero character is not cut short.
    out.assign(member(key).GetString(), member(key).GetStringLength());
    return true;
}

// The member must be present, and count must be at most 4, the size of the buffer below. With
// nonNegative set, [10, -2] fails at its second element, so the error path ends in /1.
bool LayoutJson::numbers(const char* key, float* out, std::size_t count, bool nonNegative) const {
    const rapidjson::Value& value = member(key);
    const std::string what = "expected an array of " + std::to_string(count) +
                             (nonNegative ? " numbers of at least 0" : " numbers");
    if (!value.IsArray() || value.Size() != count) {
        return fail(memberPath(key), what);
    }
    // Elements are collected here first, so out stays untouched when a later element is bad.
    float read[4] = {};
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (!value[i].IsNumber() || (nonNegative && value[i].GetDouble() < 0)) {
            return fail(memberPath(key) + "/" + std::to_string(i), what);
        }
        read[i] = static_cast<float>(value[i].GetDouble());
    }
    std::copy(read, read + count, out);
    return true;
}

bool LayoutJson::getVec2(const char* key, Vec2& out) const {
    float v[2] = {out.x, out.y};
    if (!has(key) || !numbers(key, v, 2, false)) {
        // Reached for an absent member, which is no error and gives true, and for a malformed one,
        // which gives false.
        return !has(key);
    }
    out = Vec2(v[0], v[1]);
    return true;
}

bool LayoutJson::getSize(const char* key, Size& out) const {
    float v[2] = {out.width, out.height};
    if (!has(key) || !numbers(key, v, 2, true)) {
        return !has(key);
    }
    out = Size(v[0], v[1]);
    return true;
}

bool LayoutJson::getColor(const char* key, Color3B& out) const {
    if (!has(key)) {
        return true;
    }
    // numbers() would let fractions through, so the channels are checked here, and out is set only
    // after all three pass.
    const rapidjson::Value& value = member(key);
    if (!value.IsArray() || value.Size() != 3) {
        return fail(memberPath(key), "expected [r, g, b] with integers from 0 to 255");
    }
    std::uint8_t channels[3];
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        if (!value[i].IsInt() || value[i].GetInt() < 0 || value[i].GetInt() > 255) {
            return fail(memberPath(key) + "/" + std::to_string(i),
                        "expected an integer from 0 to 255");
        }
        channels[i] = static_cast<std::uint8_t>(value[i].GetInt());
    }
    out = Color3B{channels[0], channels[1], channels[2]};
    return true;
}

bool LayoutJson::getScale(const char* key, Vec2& out) const {
    if (!has(key)) {
        return true;
    }
    // One number serves both axes: 2 gives (2, 2), while [2, 3] goes on to getVec2.
    if (member(key).IsNumber()) {
        const auto scale = static_cast<float>(member(key).GetDouble());
        out = Vec2(scale, scale);
        return true;
    }
    return getVec2(key, out);
}

bool LayoutJson::getMargin(const char* key, Margin& out) const {
    float v[4] = {out.left, out.top, out.right, out.bottom};
    if (!has(key) || !numbers(key, v, 4, false)) {
        return !has(key);
    }
    out = Margin{v[0], v[1], v[2], v[3]};
    return true;
}

bool LayoutJson::getInsets(const char* key, Insets& out) const {
    float v[4] = {out.left, out.top, out.right, out.bottom};
    if (!has(key) || !numbers(key, v, 4, true)) {
        return !has(key);
    }
    out = Insets{v[0], v[1], v[2], v[3]};
    return true;
}

bool LayoutJson::getChoice(const char* key, std::initializer_list<std::string_view> names,
                           int& out) const {
    std::string text;
    if (!has(key)) {
        return true;
    }
    if (!getString(key, text)) {
        return false;
    }
    const auto it = std::find(names.begin(), names.end(), text);
    if (it == names.end()) {
        std::string list;
        for (std::string_view name : names) {
            list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
        }
        return fail(memberPath(key), "expected one of " + list);
    }
    // Callers cast this index to an enum, so the order of names matters: for "absolute",
    // "vertical" the text "vertical" gives 1.
    out = static_cast<int>(it - names.begin());
    return true;
}

} // namespace engine::ui

#pragma once

#include "engine/base/Color.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/ui/LayoutParameter.h"

#include <rapidjson/document.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

// Typed reading of one JSON object of a layout file. Every getter leaves `out` unchanged when
// the member is absent and returns false (with the error recorded) when it has the wrong type.
// The first error is kept: its JSON path and message.
class LayoutJson {
public:
    struct Error {
        std::string path;
        std::string message;
    };

    LayoutJson(const rapidjson::Value& object, std::string path, Error& error)
        : _object(object), _path(std::move(path)), _error(error) {}

    const std::string& path() const { return _path; }
    const rapidjson::Value& value() const { return _object; }
    std::string memberPath(std::string_view key) const;
    bool has(const char* key) const { return _object.HasMember(key); }
    const rapidjson::Value& member(const char* key) const { return _object[key]; }

    // Every member must be one of `allowed`.
    bool onlyMembers(const std::vector<std::string_view>& allowed) const;

    bool getBool(const char* key, bool& out) const;
    bool getInt(const char* key, int& out) const;
    bool getFloat(const char* key, float& out) const;
    bool getByte(const char* key, std::uint8_t& out) const;
    bool getString(const char* key, std::string& out) const;
    // [x, y]
    bool getVec2(const char* key, Vec2& out) const;
    // [width, height], both ≥ 0
    bool getSize(const char* key, Size& out) const;
    // [r, g, b], each 0..255
    bool getColor(const char* key, Color3B& out) const;
    // A number, or [x, y] for two scales.
    bool getScale(const char* key, Vec2& out) const;
    // [left, top, right, bottom], each ≥ 0
    bool getMargin(const char* key, Margin& out) const;
    bool getInsets(const char* key, Insets& out) const;
    // One of `names`; out is its index.
    bool getChoice(const char* key, std::initializer_list<std::string_view> names, int& out) const;

    // A reader for a value inside this object, sharing the error slot.
    LayoutJson nested(const rapidjson::Value& value, std::string path) const {
        return LayoutJson(value, std::move(path), _error);
    }
    // `present` tells whether the member is there; false when it is not an object.
    bool getObject(const char* key, bool& present) const;

    bool fail(const std::string& path, const std::string& message) const;

private:
    bool numbers(const char* key, float* out, std::size_t count, bool nonNegative) const;

    const rapidjson::Value& _object;

    std::string _path;
    Error& _error;
};

} // namespace engine::ui

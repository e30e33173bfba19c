/*
 * Turns atlas JSON text into a checked AtlasFile, or into an error message and no value.
 * parseAtlasFile reads the top-level members first, because each frame's rectangle is checked
 * against the declared texture size. Each frame then goes through readFrame, which hands the
 * optional insets to readSlice. The first failure stops the parse, and the helpers pass a location
 * prefix down so that the message names the exact member.
 */
#include "engine/texture/AtlasFile.h"

#include "engine/base/JsonRead.h"

#include <rapidjson/document.h>

#include <set>

namespace engine {

namespace {

using Value = rapidjson::Value;

// Reads an integer member in [minimum, max int]; false with `error` set otherwise.
bool readInt(const Value& object, const char* key, const std::string& where, int minimum, int& out,
             std::string& error) {
    // `where` is put in front of the message as it stands, so it must bring its own separator;
    // top-level members pass an empty one. A frame's message reads like: frames[2] (coin): "w"
    // must be at least 1.
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd()) {
        error = where + "\"" + key + "\" is missing";
        return false;
    }
    // A number written as 1.0 or one too large for an int fails here too.
    if (!it->value.IsInt()) {
        error = where + "\"" + key + "\" is not an integer";
        return false;
    }
    out = it->value.GetInt();
    if (out < minimum) {
        error = where + "\"" + key + "\" must be at least " + std::to_string(minimum);
        return false;
    }
    return true;
}

// The name is later appended to the atlas's own folder, so separators are refused, and so is ".."
// anywhere in it, even inside a name such as "a..b.png".
bool plainFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

// Reads the optional nine-slice insets. A frame without the member succeeds with hasSlice still
// false. The frame's width and height must already be in `out`, as the insets are checked against
// them.
bool readSlice(const Value& frame, const std::string& where, AtlasFrame& out, std::string& error) {
    const auto it = frame.FindMember("slice");
    if (it == frame.MemberEnd()) {
        return true;
    }
    const std::string at = where + "\"slice\": ";
    if (!it->value.IsObject()) {
        error = where + "\"slice\" is not an object";
        return false;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!readInt(it->value, "left", at, 0, left, error) ||
        !readInt(it->value, "top", at, 0, top, error) ||
        !readInt(it->value, "right", at, 0, right, error) ||
        !readInt(it->value, "bottom", at, 0, bottom, error)) {
        return false;
    }
    // At least one pixel must remain between opposite insets: for a width of 10, left 5 and right
    // 4 pass, while 5 and 5 fail. The sum is widened because two large ints could overflow.
    if (static_cast<long long>(left) + right >= out.width ||
        static_cast<long long>(top) + bottom >= out.height) {
        error = at + "the insets leave no centre";
        return false;
    }
    out.hasSlice = true;
    out.slice = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                 static_cast<float>(bottom)};
    return true;
}

bool readFrame(const Value& frame, std::size_t index, const AtlasFile& atlas, AtlasFrame& out,
               std::string& error) {
    std::string where = "frames[" + std::to_string(index) + "]";
    if (!frame.IsObject()) {
        error = where + " is not an object";
        return false;
    }
    const auto name = frame.FindMember("name");
    if (name == frame.MemberEnd() || !name->value.IsString() ||
        name->value.GetStringLength() == 0) {
        error = where + ": \"name\" must be a non-empty string";
        return false;
    }
    out.name.assign(name->value.GetString(), name->value.GetStringLength());
    where += " (" + out.name + "): ";
    if (!readInt(frame, "x", where, 0, out.x, error) ||
        !readInt(frame, "y", where, 0, out.y, error) ||
        !readInt(frame, "w", where, 1, out.width, error) ||
        !readInt(frame, "h", where, 1, out.height, error)) {
        return false;
    }
    // Touching the far edge is allowed: x 96 with width 32 fits a texture 128 wide. The wider type
    // keeps the sum from overflowing.
    if (static_cast<long long>(out.x) + out.width > atlas.width ||
        static_cast<long long>(out.y) + out.height > atlas.height) {
        error = where + "the rectangle leaves the texture";
        return false;
    }
    return readSlice(frame, where, out, error);
}

} // namespace

std::optional<AtlasFile> parseAtlasFile(std::string_view json, std::string& error) {
    rapidjson::Document doc;
    if (std::string why; !engine::json::parseQuietly(doc, json, &why)) {
        error = "not JSON: " + why;
        return std::nullopt;
    }
    if (!doc.IsObject()) {
        error = "the top level is not an object";
        return std::nullopt;
    }
    AtlasFile atlas;
    int version = 0;
    if (!readInt(doc, "version", "", 0, version, error)) {
        return std::nullopt;
    }
    // Checked before the other members, so a file of another version is reported as such and not
    // by some member it lacks.
    if (version != 1) {
        error = "\"version\" " + std::to_string(version) + " is not supported";
        return std::nullopt;
    }
    const auto texture = doc.FindMember("texture");
    if (texture == doc.MemberEnd() || !texture->value.IsString()) {
        error = "\"texture\" must be a string";
        return std::nullopt;
    }
    atlas.texture.assign(texture->value.GetString(), texture->value.GetStringLength());
    if (!plainFileName(atlas.texture)) {
        error = "\"texture\" must be a plain file name";
        return std::nullopt;
    }
    if (!readInt(doc, "width", "", 1, atlas.width, error) ||
        !readInt(doc, "height", "", 1, atlas.height, error)) {
        return std::nullopt;
    }
    const auto frames = doc.FindMember("frames");
    if (frames == doc.MemberEnd() || !frames->value.IsArray()) {
        error = "\"frames\" must be an array";
        return std::nullopt;
    }
    std::set<std::string> names;
    std::size_t index = 0;
    for (const Value& item : frames->value.GetArray()) {
        AtlasFrame frame;
        if (!readFrame(item, index, atlas, frame, error)) {
            return std::nullopt;
        }
        // Frames are registered by name later, so a repeated name would silently replace the
        // earlier frame.
        if (!names.insert(frame.name).second) {
            error =
                "frames[" + std::to_string(index) + "]: \"name\" " + frame.name + " is a duplicate";
            return std::nullopt;
        }
        atlas.frames.push_back(std::move(frame));
        ++index;
    }
    // An empty "frames" array is valid and gives an atlas without frames.
    return atlas;
}

} // namespace engine

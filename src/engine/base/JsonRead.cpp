/*
 * Parses JSON text into a rapidjson document and reads strings out of it by path. parse adds a log
 * line to parseQuietly, which feeds the reader's events to the document under the depth limit; the
 * text readers rest on stringAt, which takes one member step per key.
 */
#include "engine/base/JsonRead.h"

#include "engine/base/Log.h"

namespace engine::json {

bool parseQuietly(rapidjson::Document& doc, std::string_view text, std::string* error) {
    doc.SetNull();
    // Populate returns the document rather than the generator's result, and replaces its value
    // only when the generator returns true, so the outcome is carried out through this flag.
    bool parsed = false;
    auto generate = [&](rapidjson::Document& handler) {
        parsed = parseEvents(text, handler, error);
        return parsed;
    };
    doc.Populate(generate);
    if (!parsed) {
        doc.SetNull();
    }
    return parsed;
}

bool parse(rapidjson::Document& doc, std::string_view text, std::string_view source) {
    std::string error;
    if (parseQuietly(doc, text, &error)) {
        return true;
    }
    log("json: cannot parse " + std::string(source) + ": " + error);
    return false;
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) {
        return nullptr;
    }
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const rapidjson::Value* stringAt(const rapidjson::Value& root,
                                 std::initializer_list<const char*> path) {
    const rapidjson::Value* value = &root;
    for (const char* key : path) {
        value = member(*value, key);
        if (!value) {
            return nullptr;
        }
    }
    return value->IsString() ? value : nullptr;
}

std::string text(const rapidjson::Value& root, std::initializer_list<const char*> path) {
    const rapidjson::Value* value = stringAt(root, path);
    // Passing the length keeps NUL characters inside the string, where a C string copy would stop.
    return value ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

std::string text(const rapidjson::Value& object, const std::string& key) {
    return text(object, {key.c_str()});
}

} // namespace engine::json

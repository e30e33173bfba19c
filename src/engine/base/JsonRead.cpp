#include "engine/base/JsonRead.h"

namespace engine::json {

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
    return value ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

std::string text(const rapidjson::Value& object, const std::string& key) {
    return text(object, {key.c_str()});
}

} // namespace engine::json

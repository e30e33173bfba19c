#pragma once

#include <rapidjson/document.h>

#include <initializer_list>
#include <string>

// Checked reads of parsed JSON: a missing member or one of another type reads as absent.
namespace engine::json {

// The member of an object, or null when the value is not an object or has no such member.
const rapidjson::Value* member(const rapidjson::Value& object, const char* key);
// The string at a path of object members, or null when a step is missing or of another type.
const rapidjson::Value* stringAt(const rapidjson::Value& root,
                                 std::initializer_list<const char*> path);
// Its text, "" when absent.
std::string text(const rapidjson::Value& root, std::initializer_list<const char*> path);
std::string text(const rapidjson::Value& object, const std::string& key);

} // namespace engine::json

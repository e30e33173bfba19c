#pragma once

#include <rapidjson/document.h>

#include <initializer_list>
#include <string>

// Replies of the game server as the match screens read them.
namespace matchreply {

// True when the body is a JSON object without "error" that holds every required member, which
// doc then holds. Anything else (a refusal, a body that does not parse) is a refusal.
[[nodiscard]] bool readAnswer(const std::string& body, rapidjson::Document& doc,
                              std::initializer_list<const char*> required = {});

// Whether the body is a refusal, for a callback that needs nothing more from it.
[[nodiscard]] bool isRefusal(const std::string& body);

// A game id as it may go into a channel or request path: decimal digits only.
[[nodiscard]] bool isGameId(const std::string& id);

} // namespace matchreply

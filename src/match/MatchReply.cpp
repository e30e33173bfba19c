/*
 * Parses the game server's replies and checks game ids; isRefusal is readAnswer with no required
 * members and a throwaway document.
 */
#include "match/MatchReply.h"

#include <algorithm>

namespace matchreply {

bool readAnswer(const std::string& body, rapidjson::Document& doc,
                std::initializer_list<const char*> required) {
    doc.Parse<rapidjson::kParseIterativeFlag>(body.c_str(), body.size());
    if (doc.HasParseError() || !doc.IsObject() || doc.HasMember("error")) {
        return false;
    }
    return std::all_of(required.begin(), required.end(),
                       [&](const char* key) { return doc.HasMember(key); });
}

bool isRefusal(const std::string& body) {
    rapidjson::Document doc;
    return !readAnswer(body, doc);
}

bool isGameId(const std::string& id) {
    // The empty id is refused first, because all_of is true for an empty range; 12 digits is the
    // longest id accepted.
    return !id.empty() && id.size() <= 12 &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace matchreply

/*
 * Turns two kinds of Graph reply into plain values: a page of friends with what is needed to ask
 * for the next one, and the id of an invited friend. Nothing is remembered here between pages. The
 * caller passes in the offset and cursor it asked with, and readFriendPage compares them with
 * those of the reply's link to decide whether paging goes on.
 */
#include "services/FriendListReplies.h"

#include "core/LUrlParser.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/base/JsonRead.h"

#include <rapidjson/document.h>

namespace friend_list {

namespace {

int intOr(const std::map<std::string, std::string>& query, const std::string& key, int fallback) {
    const auto found = query.find(key);
    int value = 0;
    // The fallback covers both a missing key and text that does not convert.
    return found != query.end() && Tools::getInstance()->String2Int(found->second, value)
               ? value
               : fallback;
}

} // namespace

FriendPage readFriendPage(const std::string& reply, const std::string& cursorKey, int offset,
                          const std::string& cursor) {
    FriendPage page;
    rapidjson::Document doc;
    engine::json::parse(doc, reply, "Graph friends page");
    const rapidjson::Value* data = engine::json::member(doc, "data");
    if (data && data->IsArray()) {
        for (const rapidjson::Value& element : data->GetArray()) {
            if (engine::json::text(element, {"id"}).empty()) {
                continue;
            }
            page.friends.push_back(World::getInstance()->friendJsonToMap(element));
        }
    }
    const rapidjson::Value* next = engine::json::stringAt(doc, {"paging", "next"});
    if (!next) {
        // The friends read so far are still returned; hasNext keeps its default of false, which
        // ends the paging.
        return page;
    }
    const auto url = LUrlParser::clParseURL::ParseURL(next->GetString());
    if (!url.IsValid()) {
        return page;
    }
    const std::map<std::string, std::string> query = Tools::getInstance()->queryToMap(url.query);
    // A link with only a cursor reads as offset 0, so it counts as moving on through its cursor. A
    // page asked for at offset 25 goes on when the link says 50, but not when it says 25 with the
    // same cursor.
    page.nextOffset = intOr(query, "offset", 0);
    page.nextLimit = intOr(query, "limit", FriendPage::DEFAULT_NEXT_LIMIT);
    const auto nextCursor = query.find(cursorKey);
    page.nextCursor = nextCursor == query.end() ? "" : nextCursor->second;
    // A link that does not move on would ask for the same page for ever.
    page.hasNext =
        page.nextOffset > offset || (!page.nextCursor.empty() && page.nextCursor != cursor);
    return page;
}

std::string readInvitedFriend(const std::string& reply) {
    rapidjson::Document doc;
    engine::json::parse(doc, reply, "Facebook app request answer");
    const rapidjson::Value* to = engine::json::member(doc, "to");
    // The array and emptiness tests must come before the index, because rapidjson requires an
    // element to exist there.
    if (!to || !to->IsArray() || to->Empty() || !(*to)[0].IsString()) {
        return "";
    }
    return std::string((*to)[0].GetString(), (*to)[0].GetStringLength());
}

} // namespace friend_list

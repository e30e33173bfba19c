#pragma once

#include <map>
#include <string>
#include <vector>

// The Graph replies the friend list reads, apart from the screen so that they are tested and
// fuzzed without one.
namespace friend_list {

// One page of "/me/friends" or "/me/invitable_friends".
struct FriendPage {
    static constexpr int DEFAULT_NEXT_LIMIT = 5;

    // {"id", "name", "picture"} of every element that is an object with a text "id".
    std::vector<std::map<std::string, std::string>> friends;
    // The next page to ask for: only when the reply links one ("paging"/"next", a URL the
    // parser takes) that moves on from this page: an offset beyond `offset`, or a cursor other
    // than `cursor`. A page without friends or without "data" still links on.
    bool hasNext = false;
    int nextOffset = 0;
    int nextLimit = DEFAULT_NEXT_LIMIT;
    std::string nextCursor;
};

// `cursorKey` names the link's cursor: "__after_id" for friends, "after" for invitable ones;
// `offset` and `cursor` are those this page was asked for with.
FriendPage readFriendPage(const std::string& reply, const std::string& cursorKey, int offset,
                          const std::string& cursor);

// The user id of the invited friend, the first text of "to" in an app-request answer; "" for
// any other answer.
std::string readInvitedFriend(const std::string& reply);

} // namespace friend_list

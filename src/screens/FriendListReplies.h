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
    // parser takes), this page gave friends and the link's offset lies beyond `offset`.
    bool hasNext = false;
    int nextOffset = 0;
    int nextLimit = DEFAULT_NEXT_LIMIT;
    std::string nextCursor;
};

// `cursorKey` names the link's cursor: "__after_id" for friends, "after" for invitable ones.
FriendPage readFriendPage(const std::string& reply, const std::string& cursorKey, int offset);

// The user id of the invited friend, the first text of "to" in an app-request answer; "" for
// any other answer.
std::string readInvitedFriend(const std::string& reply);

} // namespace friend_list

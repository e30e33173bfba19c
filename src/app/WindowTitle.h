#pragma once

#include <string>

namespace app {

// The window's title: the game's name, and the signed-in player's short name once there is one
// ("Brenvia – Agus S.").
inline std::string windowTitle(const std::string& userId, const std::string& userNameShort) {
    std::string title = "Brenvia";
    if (!userId.empty() && !userNameShort.empty()) {
        title += " \u2013 " + userNameShort;
    }
    return title;
}

} // namespace app

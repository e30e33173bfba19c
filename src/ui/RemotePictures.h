#pragma once

#include "ui/RemoteSprite.h"

#include <functional>
#include <string>

namespace engine {
class Node;
}

// Pictures the screens draw from a server: topic icons and players' photos.
namespace remote_pictures {

// Puts a topic icon into the texture cache: at once from the icon folder (true, no callback),
// else by a download into that folder (false; the callback runs when it ends). A name that is
// not a plain file name, or no running scene to hold the download, is a failed download:
// false, and the callback runs on the next frame with an image that has no picture.
bool loadIconExternal(const std::string& iconName, std::function<void(RemoteSprite*)> onLoaded);

// A round photo (FacebookHelper::SMALL or LARGE): built from the texture cache when the picture
// is there, else a remote image that downloads it.
engine::Node* loadProfilePicture(const std::string& url, int photoSize, bool ring);

} // namespace remote_pictures

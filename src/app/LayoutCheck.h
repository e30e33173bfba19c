#pragma once

#include "engine/math/Rect.h"

#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace app {

// Reads the bounds of the shown nodes of a laid-out screen (world points) and names what a
// player would see as broken: a text running outside its panel (the nearest ancestor that
// draws a box: a panel, a picture, a button) or outside the visible area, two texts overlapping,
// a button whose centre is covered by another touch-taking widget in front of it or lies outside
// the visible area. What lies behind a modal layer (a widget in front that takes the touches of
// the whole visible area) is not judged; texts and buttons scrolled out of a clipping view are
// not shown and not judged. No pixels are compared.
std::vector<std::string> checkLayout(engine::Node* root, const engine::Rect& visible);

// The running scene's faults, the visible area taken from the director.
std::vector<std::string> checkRunningLayout();

} // namespace app

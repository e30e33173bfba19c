#pragma once

namespace engine {

class Node;

// Makes the node cover the director's window (design) size, positioned by its corner and
// anchored at its centre.
void coverDesignArea(Node& node);

} // namespace engine

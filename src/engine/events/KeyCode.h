#pragma once

namespace engine {

// Keys the game reacts to. The desktop window maps Escape and Backspace to Back.
enum class KeyCode { None, Back, Menu, Enter, Space, Tab, Left, Right, Up, Down };

} // namespace engine

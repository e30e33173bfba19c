#pragma once

#include "engine/base/Color.h"

#include <functional>
#include <string>

namespace engine {
class Node;
namespace ui {
class Button;
}
} // namespace engine

// The controls every screen shares, in one style: the back control at the left edge of a
// screen's header (the same action as the back key), the options button at its right edge,
// named for what it opens, the signed-in player at the left of the main menu's header, and the
// colour of the bands around the design area. (The popups' close button, a square "X" of the
// same colour, is drawn by their layouts; docs/controls.md lists every control's style.)
class ScreenHeader {
public:
    static constexpr const char* BACK_BUTTON = "back_button";
    static constexpr const char* OPTIONS_TEXT = "Pengaturan";
    static constexpr const char* PLAYER_BADGE = "player_badge";
    static constexpr float EDGE_MARGIN = 20.0f;
    static constexpr float BUTTON_HEIGHT = 54.0f;
    // The header's buttons: the bar's darker blue with white titles.
    static constexpr engine::Color3B BUTTON_COLOR{28, 96, 196};

    // Adds the back control to `bar`, its left edge EDGE_MARGIN inside `leftEdge` (in the bar's
    // space), centred on the bar's height; `onBack` runs on a completed tap. Null when the
    // picture is missing.
    static engine::ui::Button* addBackButton(engine::Node& bar, float leftEdge,
                                             std::function<void()> onBack);
    // The same on a screen without a header bar: its centre at height `centreY` of `parent`.
    static engine::ui::Button* addBackButton(engine::Node& parent, float leftEdge, float centreY,
                                             std::function<void()> onBack);
    // While a screen loads and has no header yet: the back control at the header's place (the
    // top left of the visible area), `z` above the loading overlay, so a load that takes long
    // never traps a player who has only a mouse. dropLoadingBack removes it when the header
    // brings its own.
    static engine::ui::Button* addLoadingBack(engine::Node& screen, int z,
                                              std::function<void()> onBack);
    static void dropLoadingBack(engine::Node& screen);
    // Gives the options button its look and name; its right edge goes EDGE_MARGIN inside
    // `rightEdge` (in its parent's space).
    static void styleOptionsButton(engine::ui::Button& button, float rightEdge);
    // The signed-in player, photo and short name, in `bar` from `leftEdge` on.
    static engine::Node* addPlayerBadge(engine::Node& bar, float leftEdge, const std::string& name,
                                        const std::string& photoUrl);
    // The bands around the design area show `color` while the scene holding `screen` runs.
    static void setBandColor(engine::Node& screen, const engine::Color3B& color);
};

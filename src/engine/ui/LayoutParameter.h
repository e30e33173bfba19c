#pragma once

#include "engine/base/Ref.h"

namespace engine::ui {

// Space kept around a widget by a list layout, in points.
struct Margin {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    friend bool operator==(const Margin&, const Margin&) = default;
};

// How a list layout places one child: horizontal gravity and margins.
class LinearLayoutParameter : public Ref {
public:
    enum class Gravity { None, Left, Right, CenterHorizontal };

    static LinearLayoutParameter* create();
    bool init() { return true; }

    void setGravity(Gravity gravity) { _gravity = gravity; }
    Gravity getGravity() const { return _gravity; }
    void setMargin(const Margin& margin) { _margin = margin; }
    const Margin& getMargin() const { return _margin; }

private:
    Gravity _gravity = Gravity::None;
    Margin _margin;
};

} // namespace engine::ui

#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Color.h"

namespace engine {

// Changes the target's colour from its value at the start to a given one.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, const Color3B& color);
    bool init(float duration, const Color3B& color);

    TintTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Color3B _from;
    Color3B _to;
};

} // namespace engine

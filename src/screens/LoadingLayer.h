#pragma once

#include "engine/2d/Layer.h"
#include "engine/base/Color.h"
#include "engine/events/EventListener.h"

#include <array>

// The modal loading overlay: a dimmed full-window panel that catches every touch, with a
// circle that changes colour and ripples and a face that turns over it, in the middle of the
// visible area.
class LoadingLayer : public engine::Layer {
public:
    static constexpr std::size_t COLOR_COUNT = 26;
    static constexpr std::size_t TINT_COUNT = 15;
    static const std::array<engine::Color3B, COLOR_COUNT> COLORS;

    static LoadingLayer* create();
    ~LoadingLayer() override;
    bool init() override;

private:
    engine::EventListenerTouchOneByOne* _touchListener = nullptr;
};

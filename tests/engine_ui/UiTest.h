#pragma once

#include "engine/EngineTest.h"
#include "engine/ui/Widget.h"

#include <string>
#include <vector>

// A running scene with helpers that drive touches through the director's dispatcher and a
// recorder of widget touch phases.
class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = startScene();
    }

    void press(const engine::Vec2& at) { dispatcher()->touchBegan(1, at); }
    void move(const engine::Vec2& to) { dispatcher()->touchMoved(1, to); }
    void release(const engine::Vec2& at) { dispatcher()->touchEnded(1, at); }
    void tap(const engine::Vec2& at) {
        press(at);
        release(at);
    }
    // A finger that goes from `from` to `to` in `steps` moves, one frame apart.
    void drag(const engine::Vec2& from, const engine::Vec2& to, int steps) {
        press(from);
        for (int i = 1; i <= steps; ++i) {
            frames(1);
            move(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        }
        release(to);
    }

    // Records "name phase" for every phase the widget reports.
    void record(engine::ui::Widget* widget) {
        widget->addTouchEventListener(
            [this](engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type) {
                static const char* names[] = {"began", "moved", "ended", "cancelled"};
                phases.push_back(sender->getName() + " " + names[static_cast<int>(type)]);
            });
    }

    engine::EventDispatcher* dispatcher() { return director->getEventDispatcher(); }

    engine::Scene* scene = nullptr;
    std::vector<std::string> phases;
};

#pragma once

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/View.h"

#include <gtest/gtest.h>

#include <cstdint>

// A director reset before and after every test, with a 600 x 854 design resolution shown in a
// frame of the same size, so design points and frame pixels coincide (y flipped).
class EngineTest : public ::testing::Test {
protected:
    static constexpr double FRAME = 1.0 / 60.0;

    void SetUp() override {
        director->reset();
        engine::View* view = engine::View::create("test", {600.0f, 854.0f});
        view->setDesignResolutionSize(600.0f, 854.0f, engine::ResolutionPolicy::NoBorder);
        director->setView(view);
    }
    void TearDown() override { director->reset(); }

    // Runs a fresh scene and lets it enter.
    engine::Scene* startScene() {
        engine::Scene* scene = engine::Scene::create();
        director->runWithScene(scene);
        frames(1);
        return scene;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            director->advance(FRAME);
        }
    }
    std::uint64_t frame() const { return director->getTotalFrames(); }

    engine::Director* director = engine::Director::getInstance();
};

#pragma once

#include "app/ScreenRoutes.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "flow/Navigation.h"
#include "support/ScreenDriver.h"

#include <gtest/gtest.h>

// A fresh headless director at the design resolution (600 x 854 in a frame of the same size)
// running an empty scene, with the game's resources, a freshly initialised World and every
// screen route registered; tests may put probes in the route table.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        director->reset();
        engine::View* view = engine::View::create("test", {600.0f, 854.0f});
        view->setDesignResolutionSize(600.0f, 854.0f, engine::ResolutionPolicy::NoBorder);
        director->setView(view);
        engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                          "/resources");
        World::getInstance()->init();
        navigation::clearRoutes();
        registerScreenRoutes();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        frame();
    }
    void TearDown() override {
        director->reset();
        navigation::clearRoutes();
    }

    void frame() { support::frame(); }

    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = nullptr;
};

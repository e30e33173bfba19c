#pragma once

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"

#include <gtest/gtest.h>

// A fresh headless director running an empty scene, with the game's resources and atlas.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        director->reset();
        engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                          "/resources");
        ASSERT_TRUE(
            engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/ui_atlas.json"));
        scene = engine::Scene::create();
        director->runWithScene(scene);
        frame();
    }
    void TearDown() override { director->reset(); }

    void frame() { director->advance(1.0 / 60); }

    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = nullptr;
};

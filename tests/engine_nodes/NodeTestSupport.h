#pragma once

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/image/Image.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine_render/PixelHelpers.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace nodetest {

using support::LogCapture;

// A headless director: the committed resources, a view whose design size equals its frame
// (one pixel per point unless a test changes it), a cairo renderer, the UI atlas loaded.
class NodeTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 100;

    void SetUp() override { setUpDisplay(kWidth, kHeight, kWidth, kHeight); }

    void setUpDisplay(int frameW, int frameH, float designW, float designH) {
        director = engine::Director::getInstance();
        director->reset();
        engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                          "/resources");
        engine::View* view = engine::View::create(
            "test", engine::Size(static_cast<float>(frameW), static_cast<float>(frameH)));
        view->setDesignResolutionSize(designW, designH, engine::ResolutionPolicy::NoBorder);
        director->setView(view);
        renderer = std::make_unique<engine::CairoRenderer>(frameW, frameH);
        director->setRenderer(renderer.get());
        if (!engine::SpriteFrameCache::getInstance()->hasSpriteFrame("kotak.png")) {
            ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
                "ui/ui_atlas.json"));
        }
    }

    void TearDown() override { director->reset(); }

    // Runs `scene` (the first call) and draws one frame; returns the framebuffer.
    engine::Image frame(engine::Scene* scene) {
        if (director->getRunningScene() != scene) {
            if (director->getSceneStackSize() == 0) {
                director->runWithScene(scene);
            } else {
                director->replaceScene(scene);
            }
        }
        director->advance(engine::Director::DEFAULT_ANIMATION_INTERVAL);
        return renderer->framebufferImage();
    }

    // The framebuffer pixel of design point (x, y) at one pixel per point.
    static std::uint32_t at(const engine::Image& image, int x, int y) {
        return image.pixel(x, image.height() - 1 - y);
    }

    engine::Director* director = nullptr;
    std::unique_ptr<engine::CairoRenderer> renderer;
};

// A folder of its own under the temporary folder, removed at the end.
struct TempDir {
    explicit TempDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("brenvia_nodes_" + name + "_" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

} // namespace nodetest

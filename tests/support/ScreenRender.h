#pragma once

#include "engine/base/Director.h"
#include "engine/image/Image.h"
#include "engine/renderer/CairoRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

// Headless pictures of the running screen for docs/screens/: written only when the environment
// variable BRENVIA_SCREEN_RENDERS names a folder, so ordinary test runs write nothing.
namespace support {

// Draws one frame of the running scene and saves it as `fileName` (a PNG) in that folder, with
// the director's renderer, or a 600 x 854 one of its own when it has none (snapshots such as
// World::captureCurrentScene belong to the renderer that drew them). True when written or when
// no folder is set.
inline bool renderRunningScreen(const std::string& fileName) {
    const char* folder = std::getenv("BRENVIA_SCREEN_RENDERS");
    if (!folder || !*folder) {
        return true;
    }
    engine::Director* director = engine::Director::getInstance();
    engine::CairoRenderer own(600, 854);
    engine::Renderer* renderer = director->getRenderer();
    if (!renderer) {
        director->setRenderer(&own);
    }
    director->advance(1.0 / 60);
    const auto png = director->getRenderer()->framebufferImage().encodePng();
    if (!renderer) {
        director->setRenderer(nullptr);
    }
    const std::string path = std::string(folder) + "/" + fileName;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
        return false;
    }
    return true;
}

} // namespace support

#pragma once

#include "EngineTest.h"

#include "engine/2d/Node.h"

#include <cstdint>

// A node in a running scene, and a frame count that starts with the test.
class RunningNodeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = startScene();
        node = engine::Node::create();
        scene->addChild(node);
        start = frame();
    }
    // Frames since the test started.
    std::uint64_t now() const { return frame() - start; }

    engine::Scene* scene = nullptr;
    engine::Node* node = nullptr;
    std::uint64_t start = 0;
};

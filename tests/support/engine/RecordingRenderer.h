#pragma once

#include "engine/renderer/CairoRenderer.h"
#include "support/ForwardingRenderer.h"
#include "support/engine/EventLog.h"

namespace support {

// The small cairo surface a recording renderer draws on; a base so that it exists first.
struct SmallCairoSurface {
    engine::CairoRenderer cairo{60, 85};
};

// A small cairo renderer that also logs the frame boundaries.
class RecordingRenderer : private SmallCairoSurface, public ForwardingRenderer {
public:
    explicit RecordingRenderer(EventLog& log) : ForwardingRenderer(cairo), _log(log) {}

    void beginFrame(engine::ColorRGBA color) override {
        _log.add("begin frame");
        ForwardingRenderer::beginFrame(color);
    }
    void endFrame() override {
        ForwardingRenderer::endFrame();
        _log.add("end frame");
    }

private:
    EventLog& _log;
};

} // namespace support

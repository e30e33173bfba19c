#pragma once

#include "engine/renderer/Renderer.h"
#include "support/engine/EventLog.h"

namespace support {

// A renderer that draws nothing and logs the frame boundaries.
class RecordingRenderer : public engine::Renderer {
public:
    explicit RecordingRenderer(EventLog& log) : _log(log) {}

    void beginFrame() override { _log.add("begin frame"); }
    void endFrame() override { _log.add("end frame"); }

private:
    EventLog& _log;
};

} // namespace support

#pragma once

#include "engine/audio/AudioEngine.h"

namespace engine {

// The process's audio engine: silent until the program installs another one.
AudioEngine* getAudioEngine();
// Installs an engine (not owned; it must outlive its use); null restores the silent one.
void setAudioEngine(AudioEngine* audio);

} // namespace engine

/*
 * Keeps the process-wide engine pointer in function-local statics, built on first use, with the
 * silent engine standing in whenever null is installed.
 */
#include "engine/audio/Audio.h"

#include "engine/audio/SilentAudioEngine.h"

namespace engine {

namespace {

SilentAudioEngine& silent() {
    static SilentAudioEngine instance;
    return instance;
}

AudioEngine*& current() {
    static AudioEngine* instance = &silent();
    return instance;
}

} // namespace

AudioEngine* getAudioEngine() {
    return current();
}

void setAudioEngine(AudioEngine* audio) {
    current() = audio ? audio : &silent();
}

} // namespace engine

/*
 * Plays no sound and instead turns each command into a line in `calls`, in the order received, so
 * a test can compare the whole sequence. Plain queries leave no line. Volumes are the only state
 * that is kept: the setters store them and the getters return them.
 */
#pragma once

#include "engine/audio/AudioEngine.h"

#include <string>
#include <vector>

// Records every call as a line of text, e.g. "playBackgroundMusic music/a.ogg loop=0".
class RecordingAudioEngine : public engine::AudioEngine {
public:
    std::vector<std::string> calls;
    float musicVolume = 1.0f;
    float sfxVolume = 1.0f;

    void preloadBackgroundMusic(const std::string& path) override {
        log("preloadBackgroundMusic " + path);
    }
    void playBackgroundMusic(const std::string& path, bool loop) override {
        log("playBackgroundMusic " + path + " loop=" + (loop ? "1" : "0"));
    }
    void stopBackgroundMusic() override { log("stopBackgroundMusic"); }
    void pauseBackgroundMusic() override { log("pauseBackgroundMusic"); }
    void resumeBackgroundMusic() override { log("resumeBackgroundMusic"); }
    // Stays false even after playBackgroundMusic(), so code that asks first behaves as if no music
    // were running.
    bool isBackgroundMusicPlaying() const override { return false; }
    float backgroundMusicVolume() const override { return musicVolume; }
    void setBackgroundMusicVolume(float volume) override {
        // Stored as given, without limiting the range. The logged text has six decimals, so 0.5
        // appears as 0.500000.
        musicVolume = volume;
        log("setBackgroundMusicVolume " + std::to_string(volume));
    }
    void preloadEffect(const std::string& path) override { log("preloadEffect " + path); }
    void unloadEffect(const std::string& path) override { log("unloadEffect " + path); }
    unsigned playEffect(const std::string& path, bool loop, float pitch, float pan,
                        float gain) override {
        log("playEffect " + path + " loop=" + (loop ? "1" : "0") +
            " pitch=" + std::to_string(pitch) + " pan=" + std::to_string(pan) +
            " gain=" + std::to_string(gain));
        // The id is the number of lines after logging this one: a play that is the third call
        // returns 3. It is never 0, and ids stay distinct as long as the test does not clear
        // `calls`.
        return static_cast<unsigned>(calls.size());
    }
    void stopEffect(unsigned id) override { log("stopEffect " + std::to_string(id)); }
    void stopAllEffects() override { log("stopAllEffects"); }
    void pauseAllEffects() override { log("pauseAllEffects"); }
    void resumeAllEffects() override { log("resumeAllEffects"); }
    float effectsVolume() const override { return sfxVolume; }
    void setEffectsVolume(float volume) override {
        sfxVolume = volume;
        log("setEffectsVolume " + std::to_string(volume));
    }

private:
    void log(std::string line) { calls.push_back(std::move(line)); }
};

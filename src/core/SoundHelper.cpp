/*
 * Plays music and effects only while their switches are on. The configuration holds the switches
 * and _musicOn and _soundOn are copies: the queries and toggles refresh them, while playBgm and
 * playSfx read just the copies. _currentBgm remembers the last requested track, so that switching
 * music on can start it.
 */
#include "core/SoundHelper.h"

#include "engine/audio/Audio.h"
#include "engine/base/Configuration.h"

namespace {

constexpr const char* kMusicOn = "music_on";
constexpr const char* kSoundOn = "sound_on";

engine::Configuration& config() {
    return *engine::Configuration::getInstance();
}

} // namespace

SoundHelper* SoundHelper::getInstance() {
    static SoundHelper instance;
    return &instance;
}

bool SoundHelper::isMusicOn() {
    _musicOn = config().getBool(kMusicOn, true);
    return _musicOn;
}

bool SoundHelper::isSoundOn() {
    _soundOn = config().getBool(kSoundOn, true);
    return _soundOn;
}

void SoundHelper::toggleMusic() {
    // Flips the configured value rather than the copy, so a change made straight in the
    // configuration counts.
    _musicOn = !config().getBool(kMusicOn, true);
    config().setValue(kMusicOn, _musicOn);
    engine::AudioEngine* audio = engine::getAudioEngine();
    if (_musicOn) {
        if (!_currentBgm.empty()) {
            audio->playBackgroundMusic(_currentBgm, false);
        }
        audio->setBackgroundMusicVolume(1.0f);
    } else {
        // Turning music off stops the track but keeps _currentBgm for the next time it is turned
        // on.
        audio->stopBackgroundMusic();
        audio->setBackgroundMusicVolume(0.0f);
    }
}

void SoundHelper::toggleSound() {
    _soundOn = !config().getBool(kSoundOn, true);
    config().setValue(kSoundOn, _soundOn);
    engine::AudioEngine* audio = engine::getAudioEngine();
    if (_soundOn) {
        audio->setEffectsVolume(1.0f);
    } else {
        // Effects already playing are cut off, not just kept from starting.
        audio->stopAllEffects();
        audio->setEffectsVolume(0.0f);
    }
}

void SoundHelper::playBgm(const std::string& file, bool loop) {
    if (file.empty()) {
        return;
    }
    // Stored even while music is off, since toggleMusic has no other way to know which track to
    // start.
    _currentBgm = file;
    if (_musicOn) {
        engine::AudioEngine* audio = engine::getAudioEngine();
        audio->preloadBackgroundMusic(file);
        audio->playBackgroundMusic(file, loop);
    }
}

void SoundHelper::stopBgm() {
    // _currentBgm stays set, so turning music off and on again after this starts the track once
    // more.
    engine::getAudioEngine()->stopBackgroundMusic();
}

void SoundHelper::playSfx(const std::string& file, bool loop) {
    if (_soundOn) {
        engine::getAudioEngine()->playEffect(file, loop, 1.0f, 0.0f, 1.0f);
    }
}

void SoundHelper::preloadBgm(const std::string& file) {
    if (!file.empty()) {
        engine::getAudioEngine()->preloadBackgroundMusic(file);
    }
}

void SoundHelper::preloadSfx(const std::string& file) {
    if (!file.empty()) {
        engine::getAudioEngine()->preloadEffect(file);
    }
}

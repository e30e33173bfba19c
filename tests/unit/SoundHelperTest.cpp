/*
 * Follows the calls a sound singleton makes into a recording audio engine, which keeps them as
 * text so that arguments and order can be compared. The switches for music and effects live in the
 * configuration map and are mirrored in the helper's own fields, and the name of the current track
 * is remembered for a later restart. Helper and map outlive a single test, so the fixture resets
 * both before each one.
 */
#include "core/SoundHelper.h"
#include "engine/audio/Audio.h"
#include "engine/base/Configuration.h"
#include "support/RecordingAudioEngine.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

class SoundHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Configuration::getInstance()->clear();
        engine::setAudioEngine(&audio);
        sound = SoundHelper::getInstance();
        sound->_musicOn = sound->_soundOn = true;
        sound->_currentBgm.clear();
    }
    // The recorder is a member of the fixture and dies with it, so the global engine pointer has
    // to let go of it first.
    void TearDown() override { engine::setAudioEngine(nullptr); }

    RecordingAudioEngine audio;
    SoundHelper* sound = nullptr;
};

TEST_F(SoundHelperTest, SwitchesStartOnAndLiveInTheConfigurationMap) {
    EXPECT_TRUE(sound->isMusicOn());
    EXPECT_TRUE(sound->isSoundOn());
    // Only the map is written here. Once isMusicOn() has been asked, the field _musicOn has
    // followed it.
    engine::Configuration::getInstance()->setValue("music_on", false);
    EXPECT_FALSE(sound->isMusicOn());
    EXPECT_FALSE(sound->_musicOn);
}

TEST_F(SoundHelperTest, MusicToggledTwiceRestartsTheTrackWithoutLooping) {
    sound->playBgm("music/House_brenvia.ogg", true);
    sound->toggleMusic();
    EXPECT_FALSE(engine::Configuration::getInstance()->getBool("music_on", true));
    sound->toggleMusic();
    EXPECT_TRUE(sound->_musicOn);
    // Comparing the whole list fixes the order as well: switching off stops the track before the
    // volume goes to 0, and switching on plays it before the volume returns to 1.
    EXPECT_EQ(audio.calls, (Calls{"preloadBackgroundMusic music/House_brenvia.ogg",
                                  "playBackgroundMusic music/House_brenvia.ogg loop=1",
                                  "stopBackgroundMusic", "setBackgroundMusicVolume 0.000000",
                                  "playBackgroundMusic music/House_brenvia.ogg loop=0",
                                  "setBackgroundMusicVolume 1.000000"}));
}

TEST_F(SoundHelperTest, MusicAskedForWhileOffPlaysWhenSwitchedOn) {
    // Music is on after SetUp(), so one toggle turns it off. The calls this makes are cleared to
    // leave only what playBgm() causes.
    sound->toggleMusic();
    audio.calls.clear();
    sound->playBgm("music/coba_loop.ogg", true);
    // An empty name must not replace the remembered track, or the next toggle would have nothing
    // to start.
    sound->playBgm("", true);
    EXPECT_TRUE(audio.calls.empty());
    EXPECT_EQ(sound->_currentBgm, "music/coba_loop.ogg");
    sound->toggleMusic();
    EXPECT_EQ(audio.calls.front(), "playBackgroundMusic music/coba_loop.ogg loop=0");
}

TEST_F(SoundHelperTest, EffectsFollowTheirSwitch) {
    sound->playSfx("sfx/Jawaban_benar.mp3", false);
    EXPECT_EQ(audio.calls.back(),
              "playEffect sfx/Jawaban_benar.mp3 loop=0 pitch=1.000000 pan=0.000000 gain=1.000000");
    sound->toggleSound();
    EXPECT_EQ(audio.calls.back(), "setEffectsVolume 0.000000");
    EXPECT_EQ(audio.calls[audio.calls.size() - 2], "stopAllEffects");
    // The count is kept because an effect asked for while sound is off must add no call at all,
    // not even one with gain 0.
    const auto before = audio.calls.size();
    sound->playSfx("sfx/Jawaban_salah.mp3", false);
    EXPECT_EQ(audio.calls.size(), before);
    sound->toggleSound();
    EXPECT_EQ(audio.calls.back(), "setEffectsVolume 1.000000");
    EXPECT_TRUE(sound->_soundOn);
}

TEST_F(SoundHelperTest, PreloadsSkipEmptyNames) {
    sound->preloadBgm("");
    sound->preloadSfx("");
    sound->preloadSfx("sfx/Detik_fade.mp3");
    sound->stopBgm();
    EXPECT_EQ(audio.calls, (Calls{"preloadEffect sfx/Detik_fade.mp3", "stopBackgroundMusic"}));
}

} // namespace

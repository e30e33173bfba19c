/*
 * Tests the two audio engines behind the common interface: the silent one, which only keeps state,
 * and the SDL one, which opens a device on first use. The SDL tests pick the driver through an
 * environment variable before creating the engine, play a generated WAV file and count captured
 * log lines to tell normal playback from failure. The variable belongs to the whole process, so
 * the test that selects a bad driver sets the dummy one again at the end.
 */
#include "engine/audio/SdlAudioEngine.h"
#include "engine/audio/SilentAudioEngine.h"
#include "engine/base/Log.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace engine;

using support::LogCapture;

TEST(SilentAudio, TracksMusicStateVolumesAndEffectIds) {
    SilentAudioEngine audio;
    AudioEngine& engine = audio;
    EXPECT_FALSE(engine.isBackgroundMusicPlaying());
    // Resuming before any music was started must not count as playing. The same holds after a stop
    // further down, unlike after a pause.
    engine.resumeBackgroundMusic();
    EXPECT_FALSE(engine.isBackgroundMusicPlaying());
    engine.playBackgroundMusic("music/loop.ogg", true);
    EXPECT_TRUE(engine.isBackgroundMusicPlaying());
    engine.pauseBackgroundMusic();
    EXPECT_FALSE(engine.isBackgroundMusicPlaying());
    engine.resumeBackgroundMusic();
    EXPECT_TRUE(engine.isBackgroundMusicPlaying());
    engine.stopBackgroundMusic();
    engine.resumeBackgroundMusic();
    EXPECT_FALSE(engine.isBackgroundMusicPlaying());

    // Volumes are clamped to the range 0 to 1: 1.7 becomes 1 and -0.5 becomes 0.
    engine.setBackgroundMusicVolume(1.7f);
    EXPECT_EQ(engine.backgroundMusicVolume(), 1.0f);
    engine.setEffectsVolume(-0.5f);
    EXPECT_EQ(engine.effectsVolume(), 0.0f);
    engine.setEffectsVolume(0.25f);
    EXPECT_EQ(engine.effectsVolume(), 0.25f);

    // Playing one file twice gives two ids, so each sound can be stopped separately. An id of 0
    // means nothing was started, as with the empty path.
    const unsigned first = engine.playEffect("sfx/a.mp3");
    const unsigned second = engine.playEffect("sfx/a.mp3", true, 1.5f, -1.0f, 0.5f);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(engine.playEffect(""), 0u);
    engine.stopEffect(first);
    engine.stopAllEffects();
}

// A short 16-bit mono tone.
std::string writeTone(const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / name;
    const int rate = 22050;
    // A fifth of a second: 22050 / 5 = 4410 samples, or 8820 bytes of data.
    const int samples = rate / 5;
    std::vector<std::int16_t> pcm(samples);
    for (int i = 0; i < samples; ++i) {
        // A peak of 8000 stays well within the 16-bit limit of 32767.
        pcm[i] = static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / rate));
    }
    // Bytes are written in the machine's own order, which fits the little-endian WAV fields on a
    // little-endian machine.
    auto u32 = [](std::ofstream& out, std::uint32_t v) {
        out.write(reinterpret_cast<char*>(&v), 4);
    };
    auto u16 = [](std::ofstream& out, std::uint16_t v) {
        out.write(reinterpret_cast<char*>(&v), 2);
    };
    std::ofstream out(path, std::ios::binary);
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 36 bytes of remaining header plus 8820 of data
    // give 8856.
    u32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    // The format block is 16 bytes long: PCM, one channel, the sample rate, 44100 bytes per
    // second, 2 bytes per sample frame and 16 bits per sample.
    u32(out, 16);
    u16(out, 1);
    u16(out, 1);
    u32(out, rate);
    u32(out, rate * 2);
    u16(out, 2);
    u16(out, 16);
    out.write("data", 4);
    u32(out, dataBytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
    return path.string();
}

TEST(SdlAudio, PlaysThroughTheDummyDevice) {
    // Has to be set before the engine opens its device. The dummy driver accepts sound without
    // needing any hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string tone = writeTone("engine_audio_tone.wav");
    LogCapture capture;
    {
        SdlAudioEngine audio;
        // Constructing the engine opens nothing; the first effect does.
        EXPECT_FALSE(audio.deviceOpen());
        audio.setEffectsVolume(0.5f);
        const unsigned a = audio.playEffect(tone, false, 1.0f, 0.0f, 1.0f);
        EXPECT_TRUE(audio.deviceOpen());
        const unsigned b = audio.playEffect(tone, true, 1.5f, -0.5f, 0.3f);
        const unsigned c = audio.playEffect(tone, false, 0.5f, 1.0f, 2.0f);
        EXPECT_NE(a, 0u);
        EXPECT_NE(b, 0u);
        EXPECT_NE(c, 0u);
        EXPECT_NE(a, b);
        EXPECT_NE(b, c);
        audio.stopEffect(b);
        audio.pauseAllEffects();
        audio.resumeAllEffects();
        audio.stopAllEffects();
        audio.unloadEffect(tone);
        // Playing after the unload has to load the file again.
        EXPECT_NE(audio.playEffect(tone, false, 1.5f, 0.0f, 1.0f), 0u);

        // The tone lasts only 0.2 seconds, so it loops to keep the music from ending between the
        // checks.
        audio.playBackgroundMusic(tone, true);
        EXPECT_TRUE(audio.isBackgroundMusicPlaying());
        audio.pauseBackgroundMusic();
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        audio.resumeBackgroundMusic();
        EXPECT_TRUE(audio.isBackgroundMusicPlaying());
        audio.setBackgroundMusicVolume(0.2f);
        EXPECT_FLOAT_EQ(audio.backgroundMusicVolume(), 0.2f);
        audio.stopBackgroundMusic();
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        // Nothing may be logged up to here, so the two lines counted below belong to the two
        // missing files.
        EXPECT_TRUE(capture.lines.empty());

        EXPECT_EQ(audio.playEffect("/nonexistent/boom.mp3", false, 1, 0, 1), 0u);
        audio.playBackgroundMusic("/nonexistent/song.ogg", true);
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        EXPECT_EQ(capture.lines.size(), 2u);
    }
    // The inner block has ended, so the engine is destroyed before its file is deleted.
    std::filesystem::remove(tone);
}

TEST(SdlAudio, WithoutADeviceLogsOnceAndStaysSilent) {
    // SDL has no driver of this name, so opening the device fails.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const std::string tone = writeTone("engine_audio_silent.wav");
    LogCapture capture;
    {
        SdlAudioEngine audio;
        // Each call below meets the same missing device, yet only one line may be logged in total.
        EXPECT_EQ(audio.playEffect(tone, false, 1, 0, 1), 0u);
        audio.playBackgroundMusic(tone, true);
        audio.preloadEffect(tone);
        audio.stopAllEffects();
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        EXPECT_FALSE(audio.deviceOpen());
    }
    // Counted after the engine is gone, so a line logged during its destruction would be noticed
    // too.
    EXPECT_EQ(capture.lines.size(), 1u);
    std::filesystem::remove(tone);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace

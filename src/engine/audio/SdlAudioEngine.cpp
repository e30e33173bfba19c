/*
 * Plays music and effects through SDL_mixer. Play and preload calls first go through ensureDevice,
 * which opens the device once and remembers failure; the other controls act on the mixer only
 * while it is open. Files are loaded on demand and cached by path, with resampled copies of
 * effects cached by path and speed. Each mixer channel has a slot holding the id and gain of the
 * effect last started on it, which is how ids are found again and volumes recomputed.
 */
#include "engine/audio/SdlAudioEngine.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace engine {

namespace {

constexpr int kMixChannels = 32;

// The comparison is false for NaN, so NaN becomes 0 like a negative volume.
float clampVolume(float volume) {
    return volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
}

int mixerVolume(float volume) {
    return static_cast<int>(std::lround(clampVolume(volume) * MIX_MAX_VOLUME));
}

std::string resolve(const std::string& path) {
    return FileUtils::getInstance()->fullPathForFilename(path);
}

// Linear resampling of interleaved frames to play `pitch` times faster.
template <typename Sample>
void resample(const unsigned char* in, std::size_t inBytes, int channels, float pitch,
              std::vector<unsigned char>& out) {
    const std::size_t frameBytes = sizeof(Sample) * static_cast<std::size_t>(channels);
    const std::size_t inFrames = inBytes / frameBytes;
    // Faster playback needs fewer frames: 100 frames at pitch 2 become 50, and at 0.5 they become
    // 200.
    const auto outFrames = static_cast<std::size_t>(static_cast<double>(inFrames) / pitch);
    out.assign(outFrames * frameBytes, 0);
    // Interpolation needs two neighbouring frames; shorter input yields silence.
    if (inFrames < 2) {
        return;
    }
    for (std::size_t f = 0; f < outFrames; ++f) {
        const double position = static_cast<double>(f) * pitch;
        // Stops at the last but one frame so that reading i + 1 stays inside the input. At pitch
        // 0.5, output frame 3 sits at 1.5, halfway between input frames 1 and 2.
        const auto i = std::min(static_cast<std::size_t>(position), inFrames - 2);
        const double t = std::min(1.0, position - static_cast<double>(i));
        for (int c = 0; c < channels; ++c) {
            Sample a;
            Sample b;
            // Copied bytewise because the raw buffer carries no promise of alignment for Sample.
            std::memcpy(&a, in + i * frameBytes + c * sizeof(Sample), sizeof(Sample));
            std::memcpy(&b, in + (i + 1) * frameBytes + c * sizeof(Sample), sizeof(Sample));
            const auto value = static_cast<Sample>(a + (b - a) * t);
            std::memcpy(out.data() + f * frameBytes + c * sizeof(Sample), &value, sizeof(Sample));
        }
    }
}

// Whether SDL could find a place to play: a sound server's socket or an ALSA playback device.
// Without either, SDL's ALSA back end would print the sound library's errors before failing.
bool hasAudioOutput() {
    // An explicitly chosen driver is left for SDL to try, whatever devices exist.
    if (const char* driver = std::getenv("SDL_AUDIODRIVER"); driver && *driver) {
        return true;
    }
    namespace fs = std::filesystem;
    // The error-code overloads make an absent or unreadable path count as not found instead of
    // throwing.
    std::error_code ec;
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        return true;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const fs::path dir(runtime);
        if (fs::exists(dir / "pulse" / "native", ec) || fs::exists(dir / "pipewire-0", ec)) {
            return true;
        }
    }
    for (fs::directory_iterator it("/dev/snd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // ALSA names playback devices like pcmC0D0p; a final c marks capture, which is no use
        // here.
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p') {
            return true;
        }
    }
    return false;
}

} // namespace

SdlAudioEngine::SdlAudioEngine() = default;

SdlAudioEngine::~SdlAudioEngine() {
    if (_state != State::Open) {
        return;
    }
    // Playback halts before the chunks and tracks it reads from are freed, and the frees come
    // before the mixer closes.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    // Freeing such a chunk leaves its sample buffer alone; the vector in the entry owns that.
    for (auto& [key, entry] : _pitched) {
        Mix_FreeChunk(entry.chunk);
    }
    for (auto& [path, chunk] : _effects) {
        Mix_FreeChunk(chunk);
    }
    for (auto& [path, track] : _music) {
        Mix_FreeMusic(track);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Moves from Closed to Open or Unavailable once and stays there, so a failed attempt is neither
// repeated nor logged again.
bool SdlAudioEngine::ensureDevice() {
    if (_state != State::Closed) {
        return _state == State::Open;
    }
    if (!hasAudioOutput()) {
        log("audio: no audio device (no sound server, no sound card); the game runs silent");
        _state = State::Unavailable;
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log(std::string("audio: no audio device (") + SDL_GetError() + "); sound is off");
        _state = State::Unavailable;
        return false;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log(std::string("audio: cannot open the audio device (") + Mix_GetError() +
            "); sound is off");
        // Undoes the two initialisations above, since the destructor cleans up only in the Open
        // state.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _state = State::Unavailable;
        return false;
    }
    // The device may differ from what was requested, and resampling must use the real format and
    // channel count.
    Mix_QuerySpec(&_frequency, &_format, &_channels);
    const int channels = Mix_AllocateChannels(kMixChannels);
    // Sized by the number of channels actually allocated; id 0 means no effect.
    _channelIds.assign(static_cast<std::size_t>(channels), 0);
    _channelGains.assign(static_cast<std::size_t>(channels), 1.0f);
    // Applies a music volume that was set while the device was still closed.
    Mix_VolumeMusic(mixerVolume(_musicVolume));
    _state = State::Open;
    return true;
}

// Returns the cached track or loads it. A failure is not cached, so a later call tries the file
// again.
Mix_Music* SdlAudioEngine::music(const std::string& path) {
    if (const auto it = _music.find(path); it != _music.end()) {
        return it->second;
    }
    const std::string full = resolve(path);
    Mix_Music* track = full.empty() ? nullptr : Mix_LoadMUS(full.c_str());
    if (track == nullptr) {
        log("audio: cannot load music " + path + (full.empty() ? ": not found" : ": ") +
            (full.empty() ? "" : Mix_GetError()));
        return nullptr;
    }
    _music[path] = track;
    return track;
}

// Caches like music(); the returned chunk belongs to _effects and lives until unloadEffect or the
// destructor.
Mix_Chunk* SdlAudioEngine::effect(const std::string& path) {
    if (const auto it = _effects.find(path); it != _effects.end()) {
        return it->second;
    }
    const std::string full = resolve(path);
    Mix_Chunk* chunk = full.empty() ? nullptr : Mix_LoadWAV(full.c_str());
    if (chunk == nullptr) {
        log("audio: cannot load effect " + path + (full.empty() ? ": not found" : ": ") +
            (full.empty() ? "" : Mix_GetError()));
        return nullptr;
    }
    _effects[path] = chunk;
    return chunk;
}

// Returns a chunk at the requested speed, or the source itself when no change is needed or
// possible. Speed is limited to 0.25..4 and rounded to hundredths, which bounds the number of
// cached copies: 1.004 becomes key 100 and plays the source, 1.256 becomes 126.
Mix_Chunk* SdlAudioEngine::pitched(const std::string& path, Mix_Chunk* source, float pitch) {
    pitch = std::clamp(pitch, 0.25f, 4.0f);
    const int key = static_cast<int>(std::lround(pitch * 100.0f));
    if (key == 100) {
        return source;
    }
    auto& entry = _pitched[{path, key}];
    if (entry.chunk != nullptr) {
        return entry.chunk;
    }
    const float speed = static_cast<float>(key) / 100.0f;
    if (_format == AUDIO_S16SYS) {
        resample<Sint16>(source->abuf, source->alen, _channels, speed, entry.samples);
    } else if (_format == AUDIO_F32SYS) {
        resample<float>(source->abuf, source->alen, _channels, speed, entry.samples);
    } else {
        // The lookup above has already inserted an empty entry, which must not stay behind.
        _pitched.erase({path, key});
        return source;
    }
    // The chunk points into entry.samples without copying. Map entries do not move when others are
    // added, so the pointer holds as long as the vector is not changed.
    entry.chunk =
        Mix_QuickLoad_RAW(entry.samples.data(), static_cast<Uint32>(entry.samples.size()));
    if (entry.chunk == nullptr) {
        _pitched.erase({path, key});
        return source;
    }
    return entry.chunk;
}

void SdlAudioEngine::preloadBackgroundMusic(const std::string& path) {
    if (ensureDevice()) {
        music(path);
    }
}

void SdlAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    if (!ensureDevice()) {
        return;
    }
    Mix_Music* track = music(path);
    if (track == nullptr) {
        return;
    }
    // For music the count is the number of plays, with -1 for endless.
    if (Mix_PlayMusic(track, loop ? -1 : 1) != 0) {
        log("audio: cannot play music " + path + ": " + Mix_GetError());
        return;
    }
    _musicPath = path;
}

void SdlAudioEngine::stopBackgroundMusic() {
    if (_state == State::Open) {
        Mix_HaltMusic();
    }
}

void SdlAudioEngine::pauseBackgroundMusic() {
    if (_state == State::Open) {
        Mix_PauseMusic();
    }
}

void SdlAudioEngine::resumeBackgroundMusic() {
    if (_state == State::Open) {
        Mix_ResumeMusic();
    }
}

bool SdlAudioEngine::isBackgroundMusicPlaying() const {
    // A paused track still counts as playing for Mix_PlayingMusic, hence the second test.
    return _state == State::Open && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

void SdlAudioEngine::setBackgroundMusicVolume(float volume) {
    // Kept even without a device, so the getter reports it and ensureDevice can apply it later.
    _musicVolume = clampVolume(volume);
    if (_state == State::Open) {
        Mix_VolumeMusic(mixerVolume(_musicVolume));
    }
}

void SdlAudioEngine::preloadEffect(const std::string& path) {
    if (ensureDevice()) {
        effect(path);
    }
}

void SdlAudioEngine::unloadEffect(const std::string& path) {
    if (_state != State::Open) {
        return;
    }
    for (auto it = _pitched.begin(); it != _pitched.end();) {
        if (it->first.first == path) {
            // The chunk goes before its entry, because erasing the entry destroys the samples it
            // points into.
            Mix_FreeChunk(it->second.chunk);
            it = _pitched.erase(it);
        } else {
            ++it;
        }
    }
    if (const auto it = _effects.find(path); it != _effects.end()) {
        Mix_FreeChunk(it->second);
        _effects.erase(it);
    }
}

// Picks the chunk for the pitch, starts it on a free channel, then sets that channel's volume and
// panning. Returns 0 when there is no device, the file cannot be loaded or no channel is free.
unsigned SdlAudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan,
                                    float gain) {
    if (!ensureDevice()) {
        return 0;
    }
    Mix_Chunk* chunk = effect(path);
    if (chunk == nullptr) {
        return 0;
    }
    chunk = pitched(path, chunk, pitch);
    // For effects the count is of extra repeats, so 0 plays once, unlike the music call.
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || static_cast<std::size_t>(channel) >= _channelIds.size()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(channel);
    // Replaces the id of whatever last used this channel, so an old id can no longer stop the new
    // sound.
    _channelIds[index] = ++_lastEffectId;
    // The gain can only lower the volume; values above 1 count as 1.
    _channelGains[index] = clampVolume(gain);
    applyChannelVolume(channel);
    pan = std::clamp(pan, -1.0f, 1.0f);
    // Panning dims the far side and leaves the near one full: pan 0.5 gives left 128 and right
    // 255.
    const auto left = static_cast<Uint8>(pan <= 0.0f ? 255 : std::lround(255 * (1.0f - pan)));
    const auto right = static_cast<Uint8>(pan >= 0.0f ? 255 : std::lround(255 * (1.0f + pan)));
    Mix_SetPanning(channel, left, right);
    return _lastEffectId;
}

// Combines the overall effects volume with the channel's own gain: 0.5 and 0.5 give 0.25, which is
// 32 of the mixer's 128.
void SdlAudioEngine::applyChannelVolume(int channel) {
    Mix_Volume(channel,
               mixerVolume(_effectsVolume * _channelGains[static_cast<std::size_t>(channel)]));
}

void SdlAudioEngine::stopEffect(unsigned id) {
    // 0 marks unused slots, so searching for it would match channels that hold no effect.
    if (_state != State::Open || id == 0) {
        return;
    }
    for (std::size_t channel = 0; channel < _channelIds.size(); ++channel) {
        if (_channelIds[channel] == id) {
            Mix_HaltChannel(static_cast<int>(channel));
            _channelIds[channel] = 0;
        }
    }
}

void SdlAudioEngine::stopAllEffects() {
    if (_state == State::Open) {
        Mix_HaltChannel(-1);
        // Forgets the ids, so a later stopEffect with one of them finds nothing.
        std::fill(_channelIds.begin(), _channelIds.end(), 0);
    }
}

void SdlAudioEngine::pauseAllEffects() {
    if (_state == State::Open) {
        Mix_Pause(-1);
    }
}

void SdlAudioEngine::resumeAllEffects() {
    if (_state == State::Open) {
        Mix_Resume(-1);
    }
}

void SdlAudioEngine::setEffectsVolume(float volume) {
    _effectsVolume = clampVolume(volume);
    if (_state == State::Open) {
        // Recomputes all channels from their stored gains, so sounds already playing change too
        // and keep their relative loudness.
        for (std::size_t channel = 0; channel < _channelIds.size(); ++channel) {
            applyChannelVolume(static_cast<int>(channel));
        }
    }
}

} // namespace engine

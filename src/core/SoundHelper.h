#pragma once

#include <string>

// Music and sound effects behind the player's two switches, kept in the run-time configuration
// map as "music_on" and "sound_on" (on unless set).
class SoundHelper {
public:
    static SoundHelper* getInstance();

    bool isMusicOn();
    bool isSoundOn();
    void toggleMusic();
    void toggleSound();
    void playBgm(const std::string& file, bool loop);
    void stopBgm();
    void playSfx(const std::string& file, bool loop);
    void preloadBgm(const std::string& file);
    void preloadSfx(const std::string& file);

    bool _soundOn = true;
    bool _musicOn = true;
    std::string _currentBgm;

private:
    SoundHelper() = default;
};

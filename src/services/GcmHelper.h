#pragma once

#include <functional>
#include <string>

namespace engine {
class EventCustom;
class EventListenerCustom;
} // namespace engine

// Push messages from the platform's "PushNotification" plug-in: the pending challenge, the one
// that arrives while the game runs ("notif_got_gcm"), and the device's registration id.
class GcmHelper {
public:
    static constexpr const char* NOTIF_GOT_GCM = "notif_got_gcm";
    // Raised for a push about one of the player's games (a turn left for him, a result), after
    // the cached menu reply was dropped: a running menu asks again.
    static constexpr const char* NOTIF_GAME_UPDATE = "notif_game_update";

    static GcmHelper* getInstance();

    std::string getGcmData();
    void clearGcmData();
    std::string getRegistrationId();
    bool checkGcm();
    void onNotificationReceived(const std::string& message);
    engine::EventListenerCustom* addGcmListener(std::function<void(engine::EventCustom*)> callback);
    void deleteListener(engine::EventListenerCustom* listener);
    std::string getGcmServerPath(const std::string& path) const;

    // Start-up: connects nativeGcmCallback to the platform's "PushNotification" plug-in, so a
    // message pushed while the game runs reaches onNotificationReceived. Call once the plug-ins
    // are registered; false (with one log line) when there is no push plug-in.
    static bool connectNativeCallback();

    // Copies the challenge stored here into the game state.
    void setGameplayDataFromGcmData() const;

    std::string _message;
    std::string _pushGameId;
    std::string _pushTopicName;
    std::string _pushOpponentId;
    std::string _pushUserName;
    std::string _pushOpponentPangkat;
    int _pushGameMode = 0;

private:
    GcmHelper() = default;
    // Stores the challenge a message carries; false when it carries none.
    bool readChallenge(const std::string& message);
    static bool isGameUpdate(const std::string& message);
};

// The platform's entry for a message pushed while the game runs.
void nativeGcmCallback(const std::string& message);

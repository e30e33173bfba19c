#pragma once

#include "platform/net/PostToMain.h"
#include "platform/plugin/Plugin.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// "PushNotification" on the desktop. The registration id is made here, once, from the random
// device (32 hex digits, as a device token is made by the device), so "getRegId" answers at once
// whatever the push server does. A worker thread holds the event stream of that id
// (GET <base>/events?regid=..., with the player's access token), reconnecting with a growing
// pause; the server lets it open once a login has bound the id to the player; a stream that
// passes the event parser's limits is dropped with one log line and opened again. Each pushed
// message becomes the pending one; while the game is in the foreground it also goes to the
// native callback on the main thread.
class DesktopPushPlugin : public PushPlugin {
public:
    // base: "http://host:8800". A pending message may be given, as when opened from a notification.
    DesktopPushPlugin(std::string base, PostToMain postToMain, std::string pendingMessage = "");
    ~DesktopPushPlugin() override;
    DesktopPushPlugin(const DesktopPushPlugin&) = delete;
    DesktopPushPlugin& operator=(const DesktopPushPlugin&) = delete;

    // Starts the worker that opens the event stream.
    void start();
    void setNativeCallback(NativeCallback callback) override;
    void setForeground(bool foreground);
    // The signed-in player's access token, "" after a logout; the stream opens again with it at
    // once. Any thread.
    void setAccessToken(const std::string& token);

    // "getGcmMessage", "getRegId"; "" for anything else.
    std::string callStringFuncWithParam(const std::string& function,
                                        const std::vector<std::string>& params) override;
    // "clearGcmMessage".
    void callFuncWithParam(const std::string& function,
                           const std::vector<std::string>& params) override;
    void configDeveloperInfo(const PluginParams&) override {}
    void setDebugMode(bool) override {}

    // 32 lower-case hex digits from the random device.
    static std::string makeRegistrationId();

private:
    void run();
    void stream();
    void deliver(const std::string& message);

    const std::string _base;
    const std::string _regId = makeRegistrationId();
    PostToMain _postToMain;

    // Main thread only.
    std::string _pendingMessage;
    NativeCallback _nativeCallback;
    bool _foreground = true;

    // Wakes the worker's pause between streams when stopping or when the token changes; guards
    // the token.
    std::mutex _mutex;
    std::string _token;
    bool _tokenChanged = false;
    std::atomic<unsigned> _tokenGeneration{0};
    std::condition_variable _wake;
    std::atomic<bool> _stopping{false};
    std::thread _worker;
    // Tells posted closures that this object is gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace platform

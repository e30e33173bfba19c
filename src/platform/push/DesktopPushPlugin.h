#pragma once

#include "platform/net/PostToMain.h"
#include "platform/plugin/Plugin.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// "PushNotification" on the desktop. A worker thread registers with the push server
// (POST <base>/register gives {"regid": "..."}), then holds its event stream
// (GET <base>/events?regid=...), reconnecting with a growing pause. Each pushed message becomes
// the pending one; while the game is in the foreground it also goes to the native callback on the
// main thread.
class DesktopPushPlugin : public Plugin {
public:
    using NativeCallback = std::function<void(const std::string& message)>;

    // base: "http://host:8800". A pending message may be given, as when opened from a notification.
    DesktopPushPlugin(std::string base, PostToMain postToMain, std::string pendingMessage = "");
    ~DesktopPushPlugin() override;
    DesktopPushPlugin(const DesktopPushPlugin&) = delete;
    DesktopPushPlugin& operator=(const DesktopPushPlugin&) = delete;

    // Starts the worker; calls before it only see the pending message.
    void start();
    void setNativeCallback(NativeCallback callback);
    void setForeground(bool foreground);

    // "getGcmMessage", "getRegId"; "" for anything else.
    std::string callStringFuncWithParam(const std::string& function,
                                        const std::vector<std::string>& params) override;
    // "clearGcmMessage".
    void callFuncWithParam(const std::string& function,
                           const std::vector<std::string>& params) override;
    void configDeveloperInfo(const PluginParams&) override {}
    void setDebugMode(bool) override {}

    // How long getRegId waits for the first registration.
    static constexpr int REGISTER_WAIT_MS = 3000;

private:
    void run();
    bool registerOnce();
    void stream();
    void deliver(const std::string& message);

    const std::string _base;
    PostToMain _postToMain;

    // Main thread only.
    std::string _pendingMessage;
    NativeCallback _nativeCallback;
    bool _foreground = true;

    std::mutex _mutex;
    std::condition_variable _registered;
    std::string _regId;

    std::atomic<bool> _stopping{false};
    std::thread _worker;
    // Tells posted closures that this object is gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace platform

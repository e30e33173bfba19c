/*
 * Runs the game from parsed options to an exit status. It reads settings and script first, then
 * builds the window, view, renderer, audio and network loop, and last the platform services that
 * the game reaches through platform::services(). With a window, a frame loop sleeps until
 * something needs drawing; headless, frames advance by a fixed interval. Work from the network
 * reaches the game through postToMain and the director's queue. The objects refer to one another
 * by bare pointer or reference, so their order of declaration, and with it of destruction,
 * matters.
 */
#include "app/Program.h"

#include "app/AppDelegate.h"
#include "app/DevLoginBridge.h"
#include "app/ScreenRoutes.h"
#include "app/Script.h"
#include "app/WindowTitle.h"
#include "core/World.h"
#include "engine/audio/Audio.h"
#include "engine/audio/SdlAudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/FrameLoop.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/window/FramePacer.h"
#include "engine/window/SdlWindow.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/device/DesktopDevice.h"
#include "platform/device/UuidSource.h"
#include "platform/net/NetworkLoop.h"
#include "platform/net/http/CurlHttpClient.h"
#include "platform/net/socketio/BeastSocketIOClient.h"
#include "platform/plugin/JsonLinesPlugin.h"
#include "platform/plugin/PluginManager.h"
#include "platform/push/DesktopPushPlugin.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace app {

namespace {

// The one thing the signal handler touches: volatile sig_atomic_t is a type the language lets a
// handler write. The main loop reads it on each pass.
volatile std::sig_atomic_t interrupted = 0;

// Upper bound on how long the window's loop sleeps before it looks at the interrupted flag again.
constexpr double SIGNAL_CHECK_SECONDS = 0.25;
// How long a closing channel may take to say goodbye at the end.
constexpr double CLOSE_GRACE_SECONDS = 0.5;

void onSignal(int) {
    interrupted = 1;
}

// Handed to the HTTP client, the login, the push plug-in and the network code as their way back to
// the game, so that callbacks run where the director runs its queue.
void postToMain(std::function<void()> function) {
    engine::Director::getInstance()->performInMainThread(std::move(function));
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    // On failure text is left as it was. An empty file is a success with an empty text.
    if (!in) {
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// --password, else BRENVIA_PASSWORD; "" leaves it to the password seed file.
std::string passwordOf(const Options& options) {
    if (!options.password.empty()) {
        return options.password;
    }
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* password = std::getenv("BRENVIA_PASSWORD");
    return password ? password : "";
}

// The real platform services, owned here and put into platform::services().
struct PlatformServices {
    // With a network loop the realtime channel runs on it; without, on a worker thread.
    PlatformServices(const platform::Settings& settings, const Options& options,
                     engine::SdlWindow* window, platform::NetworkLoop* network)
        : http(postToMain),
          facebook(http, postToMain, settings.graphBase, settings.localUser, !options.headless,
                   passwordOf(options), DevLoginBridge::defaultSeedFile()),
          // Headless runs record what the device was asked to do beside the plug-in calls.
          device(window, window ? "" : settings.pluginLog) {
        auto push = std::make_unique<platform::DesktopPushPlugin>(
            "http://" + settings.gameServerHost + ":" + settings.pushPort, postToMain,
            options.pushMessage);
        // Ownership moves to the plug-in manager below; this bare pointer stays for the calls made
        // to the plug-in itself later on.
        pushPlugin = push.get();
        pushPlugin->setNativeCallback(nativeGcmCallback);
        // A login passes its token on to the push plug-in, and a logout passes "". The listener is
        // in place before the game can log in.
        facebook.setTokenListener(
            [plugin = pushPlugin](const std::string& token) { plugin->setAccessToken(token); });
        plugins.registerPlugin("PushNotification", std::move(push));
        plugins.registerPlugin("AdsAdmob", std::make_unique<platform::JsonLinesPlugin>(
                                               "AdsAdmob", settings.pluginLog));
        plugins.registerPlugin("AnalyticsGoogle", std::make_unique<platform::JsonLinesPlugin>(
                                                      "AnalyticsGoogle", settings.pluginLog));
        platform::Services& services = platform::services();
        services.http = &http;
        services.facebook = &facebook;
        services.plugins = &plugins;
        services.uuids = &uuids;
        services.device = &device;
        // The network pointer is captured, so the loop must outlive these services; runProgram
        // declares it before them. In both cases the caller receives ownership of the client.
        services.connectSocket = [network](const std::string& url,
                                           platform::SocketIODelegate* delegate,
                                           const std::map<std::string, std::string>& auth) {
            platform::SocketIOOptions options;
            options.auth = auth;
            if (network != nullptr) {
                return std::unique_ptr<platform::SocketIOClient>(
                    platform::BeastSocketIOClient::connect(url, delegate, *network, options));
            }
            return std::unique_ptr<platform::SocketIOClient>(
                platform::BeastSocketIOClient::connect(url, delegate, postToMain, options));
        };
        // Comes last, when the callback is set and the services are published, so a message
        // arriving at once finds them in place.
        pushPlugin->start();
    }
    // The body runs before the members are destroyed, so the global pointers are cleared while
    // their targets still exist.
    ~PlatformServices() { platform::services() = {}; }

    // Members are built in this order and destroyed in reverse. The login keeps a reference to
    // http, so http has to stand before it.
    platform::CurlHttpClient http;
    DevLoginBridge facebook;
    platform::PluginManager plugins;
    platform::DesktopUuidSource uuids;
    platform::DesktopDevice device;
    platform::DesktopPushPlugin* pushPlugin = nullptr;
};

// Everything the game still waits for is cancelled before the services go.
void shutDownGame() {
    // Requests and the socket go first and the director last, so that no answer is still expected
    // by game objects when the director is reset. It has to run while PlatformServices exists, as
    // it looks up the login there.
    HttpHelper::getInstance()->destroy();
    SocketIOHelper::getInstance()->disconnect();
    if (platform::FacebookBridge* facebook = platform::services().facebook) {
        facebook->clearRequestCallbacks();
    }
    engine::Director::getInstance()->reset();
}

} // namespace

// Returns 2 when the settings, the script or the window cannot be set up, 1 when a script step
// fails, and 0 otherwise, also after a signal.
int runProgram(const Options& options) {
    platform::Settings& settings = platform::Settings::current();
    std::string error;
    if (!settings.applyEnvironment(&error)) {
        std::fprintf(stderr, "brenvia: %s\n", error.c_str());
        return 2;
    }
    // Applied after the environment, so the option wins, and before PlatformServices reads
    // localUser for the first login.
    if (!options.user.empty()) {
        settings.localUser = options.user;
    }

    std::unique_ptr<ScriptRunner> script;
    std::vector<ScriptStep> steps;
    // The script is read and parsed before a window opens, so a mistake in it ends the run early.
    // A script without steps is treated like no script.
    if (!options.scriptFile.empty()) {
        std::string source;
        if (!readFile(options.scriptFile, source)) {
            std::fprintf(stderr, "brenvia: cannot read the script %s\n",
                         options.scriptFile.c_str());
            return 2;
        }
        if (!parseScript(source, steps, error)) {
            std::fprintf(stderr, "brenvia: %s: %s\n", options.scriptFile.c_str(), error.c_str());
            return 2;
        }
    }

    std::unique_ptr<engine::SdlWindow> window;
    int frameWidth = options.width;
    int frameHeight = options.height;
    if (!options.headless) {
        // Any side other than "left" or "right", the empty one included, centres the window.
        const engine::WindowPlace place = options.side == "left"    ? engine::WindowPlace::LeftHalf
                                          : options.side == "right" ? engine::WindowPlace::RightHalf
                                                                    : engine::WindowPlace::Centre;
        window = engine::SdlWindow::open(windowTitle("", ""), options.width, options.height, place);
        if (!window) {
            std::fprintf(stderr, "brenvia: no window can be opened (is there a display?); "
                                 "--headless runs without one\n");
            return 2;
        }
        // The window may have a size other than the one asked for; the view and framebuffer follow
        // the real one.
        frameWidth = window->width();
        frameHeight = window->height();
    }

    engine::FileUtils::getInstance()->setResourceRoot(BRENVIA_RESOURCE_DIR);
    engine::Director* director = engine::Director::getInstance();
    engine::View* view = engine::View::create(
        AppDelegate::VIEW_NAME, {static_cast<float>(frameWidth), static_cast<float>(frameHeight)});
    director->setView(view);
    // The framebuffer has the window's size: a resized window gets a new one, and the view
    // fits the design area into it again.
    auto renderer = std::make_unique<engine::CairoRenderer>(frameWidth, frameHeight);
    // The director gets a bare pointer; the unique_ptr here keeps the renderer alive and must not
    // be reset while the director still uses it.
    director->setRenderer(renderer.get());
    std::unique_ptr<engine::SdlAudioEngine> audio;
    // Headless runs set no audio engine.
    if (window) {
        audio = std::make_unique<engine::SdlAudioEngine>();
        engine::setAudioEngine(audio.get());
    }

    // The loop sleeps where the network is handled too: headless, and in a window whose events
    // come on a descriptor (X11). Deliveries wait in the director's queue, which holds them while
    // the game is in the background. Elsewhere the window's queue is the sleep and the channel
    // runs on a worker thread.
    std::unique_ptr<platform::NetworkLoop> network;
    // Headless runs get a network loop in every case, which the frame loop below relies on. A
    // window with a negative descriptor gets none.
    if (!window || window->eventFd() >= 0) {
        network = std::make_unique<platform::NetworkLoop>();
        network->setDeliveries(postToMain);
        if (window) {
            // The loop watches the window's descriptor beside its own sockets and calls
            // handlePending for the window's events, so one sleep serves both.
            network->setEventSource({window->eventFd(), [&window] {
                                         return window->handlePending();
                                     }});
        }
    }

    int status = 0;
    // What the last headless frame (update and draw) took, in seconds; -1 in the window.
    double frameCost = -1.0;
    {
        // The inner block ends the application first and the services next, while the window,
        // renderer and network loop they use are still there.
        PlatformServices services(settings, options, window.get(), network.get());
        AppDelegate application;
        if (window) {
            engine::EventDispatcher* events = director->getEventDispatcher();
            // Window events carry frame coordinates while the game works in design coordinates, so
            // each touch is converted on its way in.
            auto design = [view](float x, float y) {
                return view->frameToDesign({x, y});
            };
            window->setCallbacks({
                [=](int id, float x, float y) { events->touchBegan(id, design(x, y)); },
                [=](int id, float x, float y) { events->touchMoved(id, design(x, y)); },
                [=](int id, float x, float y) { events->touchEnded(id, design(x, y)); },
                [=](int id, float x, float y) { events->touchCancelled(id, design(x, y)); },
                [events] {
                    // The window reports back as a single event; the game expects a press and a
                    // release.
                    events->keyPressed(engine::KeyCode::Back);
                    events->keyReleased(engine::KeyCode::Back);
                },
                [&] {
                    // The game is put in the background before the push plug-in is told, and on
                    // return the plug-in is told first, so it counts as in the foreground whenever
                    // the game is running.
                    application.applicationDidEnterBackground();
                    services.pushPlugin->setForeground(false);
                },
                [&] {
                    services.pushPlugin->setForeground(true);
                    application.applicationWillEnterForeground();
                },
                [director] { director->end(); },
                [&window, &renderer] { window->present(renderer->framebufferPixels()); },
                [&renderer, director, view](int width, int height) {
                    // The director is switched to the new renderer before the assignment destroys
                    // the old one; the other way round it would hold a dangling pointer in
                    // between. The present callback refers to the unique_ptr, so it picks up the
                    // new framebuffer by itself.
                    auto resized = std::make_unique<engine::CairoRenderer>(width, height);
                    director->setRenderer(resized.get());
                    renderer = std::move(resized);
                    view->setFrameSize({static_cast<float>(width), static_cast<float>(height)});
                },
            });
        }
        if (!steps.empty()) {
            const std::string dir = options.screenshotDir;
            // The hooks hold references to services, renderer and frameCost, so the script must
            // not be ticked after this block.
            script = std::make_unique<ScriptRunner>(
                std::move(steps),
                ScriptRunner::Hooks{
                    [&services](const std::string& user) { services.facebook.loginAs(user); },
                    [&renderer, dir](const std::string& name, std::string& pathOrReason) {
                        // An error here is not reported by itself: if the folder is missing,
                        // saving the picture fails and gives the reason.
                        std::error_code ec;
                        std::filesystem::create_directories(dir, ec);
                        const std::string path = dir + "/" + name + ".png";
                        if (!renderer->framebufferImage().saveToPng(path)) {
                            pathOrReason = "cannot write " + path;
                            return false;
                        }
                        // The same string carries the path on success and the reason on failure;
                        // the return value tells which.
                        pathOrReason = path;
                        std::printf("brenvia: wrote %s\n", path.c_str());
                        // Output to a pipe is buffered, so it is flushed for a reader to see the
                        // line at once.
                        std::fflush(stdout);
                        return true;
                    },
                    [](const std::string& message) { nativeGcmCallback(message); },
                    [](const std::string& line) {
                        std::printf("brenvia: %s\n", line.c_str());
                        std::fflush(stdout);
                    },
                    [&frameCost] {
                        return frameCost;
                    }});
        }

        // Until here the signals have their default effect; from here on they end the loop and the
        // normal shutdown runs.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // The routes are registered before the launch, so they are known by the time the first
        // screen appears.
        registerScreenRoutes();
        application.applicationDidFinishLaunching();

        // In the window, frames run only when something moves or changed, and the loop sleeps
        // in the window's events and the network in between, a script on the wall clock;
        // headless runs step a fixed interval, a script on the game's time.
        engine::FramePacer pacer(AppDelegate::FRAME_INTERVAL);
        std::unique_ptr<engine::FrameLoop> loop;
        if (window) {
            // Without a network loop the window itself is what the frame loop waits on.
            loop = std::make_unique<engine::FrameLoop>(
                *director, network ? static_cast<engine::FrameWait&>(*network) : *window);
        }
        for (long frame = 0; !interrupted && !director->isEnded();) {
            // Zero or less means no limit. Drawn frames are counted, not passes: with a limit of 3
            // the pass after the third frame stops, and wake-ups without a frame do not use it up.
            if (options.frames > 0 && frame >= options.frames) {
                break;
            }
            double now = 0.0;
            if (loop) {
                // Signals cannot end SDL's wait: the flag is looked at this often.
                double wakeBy = director->getClockTime() + SIGNAL_CHECK_SECONDS;
                if (script) {
                    // The earlier time wins: at clock 10.0 a script deadline of 10.1 wakes the
                    // loop at 10.1, while one of 12.0 leaves the signal check at 10.25.
                    wakeBy = std::min(wakeBy, script->deadline());
                }
                const engine::FrameLoop::Step step = loop->step(wakeBy);
                if (step == engine::FrameLoop::Step::Quit) {
                    break;
                }
                // A step that brought no frame falls through, so the script is still ticked below.
                if (step == engine::FrameLoop::Step::Frame) {
                    window->present(renderer->framebufferPixels());
                    ++frame;
                    const World* world = World::getInstance();
                    // Set after each frame because the user can change during the run by a login
                    // or logout.
                    window->setTitle(windowTitle(world->_userId, world->_userNameShort));
                }
                now = director->getClockTime();
            } else {
                // The wait for the next frame is also when the network is handled, and it stays
                // out of the measured cost.
                pacer.waitForNextFrame(*network);
                const auto start = std::chrono::steady_clock::now();
                director->advance(AppDelegate::FRAME_INTERVAL);
                frameCost =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                ++frame;
                // Game time grows with the fixed interval, so a script's waits do not depend on
                // how fast the machine is.
                now = director->getTotalTime();
            }
            if (script) {
                // Ticked after the frame, so a step sees the state and the picture that frame
                // produced.
                const ScriptRunner::Status result = script->tick(now);
                if (result == ScriptRunner::Status::Failed) {
                    std::fprintf(stderr, "brenvia: %s\n", script->failure().c_str());
                    status = 1;
                    break;
                }
                if (result == ScriptRunner::Status::Done) {
                    break;
                }
            }
        }
        shutDownGame();
        if (network) {
            // Runs after the socket was told to disconnect, giving the goodbye up to half a second
            // to go out while the services still exist.
            network->finish(CLOSE_GRACE_SECONDS);
        }
    }
    // The audio engine is destroyed when the function returns, so the global pointer is cleared
    // first.
    engine::setAudioEngine(nullptr);
    return status;
}

} // namespace app

// One player of a live match for the fault test: the game's own screens and clients (libcurl,
// the Socket.IO client, the Facebook bridge) signed in as --user with --password against the
// game server at 127.0.0.1:--port, looking for a random opponent on --subtopic. Each round it
// waits until the answers are live, thinks a while (seeded by --seed), then taps the right
// answer, a wrong one, or lets the time run out. At the end it prints one line of JSON with
// what the device showed:
//   {"user","gameId","side","player","opponent","total","headline","rounds":[{"round","tapped",
//    "right","points"}]}
// or {"user","error"} when the match does not come to its result.
#include "app/ScreenRoutes.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/RefPtr.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextBMFont.h"
#include "flow/Navigation.h"
#include "interop/support/DevPasswords.h"
#include "match/ConnectionTimeoutScene.h"
#include "match/PlayState.h"
#include "match/ResultState.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/facebook/DesktopFacebookBridge.h"
#include "platform/net/http/CurlHttpClient.h"
#include "platform/net/socketio/BeastSocketIOClient.h"
#include "screens/NoConnectionState.h"
#include "services/FacebookHelper.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"
#include "support/ScreenDriver.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Given to the HTTP client, the Facebook bridge and the socket client, which run their callbacks
// through it on the Director's main thread. Those callbacks write locals of main such as code and
// reply, and main sees the values between frames.
void post(std::function<void()> f) {
    engine::Director::getInstance()->performInMainThread(std::move(f));
}

// Frames on the wall clock until done() or the time is over.
bool pumpUntil(const std::function<bool()>& done, double seconds) {
    // The steady clock keeps a change of the system time from cutting a wait short or stretching
    // it.
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    auto last = Clock::now();
    // done() is asked before the deadline is looked at, so a condition that is already true costs
    // no frame, and one that came true in the last frame still counts when the time is just over.
    while (!done()) {
        const auto now = Clock::now();
        if (now > deadline) {
            return false;
        }
        // The wall time, as the program's window loop gives it.
        engine::Director::getInstance()->advance(std::chrono::duration<double>(now - last).count());
        last = now;
        // About a hundred frames a second: forty players share the machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// What one round of play left behind. A round without a tap keeps tapped false and points 0.
struct Round {
    int round = 0;
    bool tapped = false;
    bool right = false;
    int points = 0;
};

// Returns the exit code as well, so that main can end with "return fail(...)".
int fail(const std::string& user, const std::string& why) {
    std::printf("{\"user\":\"%s\",\"error\":\"%s\"}\n", user.c_str(), why.c_str());
    std::fflush(stdout);
    return 1;
}

// Empty when the widget is not on the running screen or is not a TextBMFont, so a missing label
// shows up in the JSON as "".
std::string shown(const char* name) {
    auto* label = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget(name));
    return label ? label->getString() : "";
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    // Flags and values are taken in pairs. With argc 4 the loop reads 1 and 2 and stops at 3, so a
    // last flag without a value is dropped.
    for (int i = 1; i + 1 < argc; i += 2) {
        args[argv[i]] = argv[i + 1];
    }
    const std::string user = args["--user"];
    const std::string port = args["--port"];
    const std::string subtopic = args["--subtopic"];
    // One generator feeds both the choice and the thinking time, so the same seed gives the same
    // plan of play. Without --seed it is 1.
    std::mt19937 random(
        static_cast<unsigned>(std::stoul(args.count("--seed") ? args["--seed"] : "1")));

    // A reference to the settings in use, filled before the clients are made: the Facebook bridge
    // below takes graphBase in its constructor.
    platform::Settings& settings = platform::Settings::current();
    const std::string base = "http://127.0.0.1:" + port;
    settings.gameServerHost = "127.0.0.1";
    settings.gameServerPort = port;
    settings.contentServerHost = "127.0.0.1:" + port;
    settings.localServerAddress = "127.0.0.1";
    settings.graphBase = base + "/graph";
    settings.pushPort = args["--push-port"];
    settings.connectionCheckUrl = base + "/health";
    settings.localUser = user;

    engine::Director* director = engine::Director::getInstance();
    director->reset();
    // Window and design area have the same size, so the scale is 1 and NoBorder crops nothing.
    engine::View* view = engine::View::create("player", {600.0f, 854.0f});
    view->setDesignResolutionSize(600.0f, 854.0f, engine::ResolutionPolicy::NoBorder);
    director->setView(view);
    director->runWithScene(engine::Scene::create());
    engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                      "/resources");
    // The client and the bridge live on main's stack while services() holds their bare addresses,
    // which is why the end of main clears those before it returns.
    platform::CurlHttpClient http(post);
    platform::DesktopFacebookBridge facebook(http, post, settings.graphBase, user);
    // --password, else the seed file of BRENVIA_PASSWORDS_FILE that the test's server reads.
    facebook.setPassword(args.count("--password") ? args["--password"]
                                                  : interop::devPassword(user));
    platform::services().http = &http;
    platform::services().facebook = &facebook;
    platform::services().connectSocket = [](const std::string& url,
                                            platform::SocketIODelegate* delegate,
                                            const std::map<std::string, std::string>& auth) {
        platform::SocketIOOptions options;
        options.auth = auth;
        // Retries wait between 0.2 and 1 second, so several fit into the 60 seconds that a round
        // is given to open.
        options.reconnectDelayMin = std::chrono::milliseconds(200);
        options.reconnectDelayMax = std::chrono::milliseconds(1000);
        return std::unique_ptr<platform::SocketIOClient>(
            platform::BeastSocketIOClient::connect(url, delegate, post, options));
    };
    World* w = World::getInstance();
    w->init();
    // The routes must be there before the first navigation::replace below.
    navigation::clearRoutes();
    registerScreenRoutes();
    director->advance(1.0 / 60);

    // Stays empty until the callback has run. The test after the wait reads *code only when the
    // wait succeeded, and 0 means signed in.
    std::optional<int> code;
    FacebookHelper::getInstance()->login("user_friends,user_location",
                                         [&](int c, const std::string&) { code = c; });
    if (!pumpUntil([&] { return code.has_value(); }, 30) || *code != 0) {
        return fail(user, "Facebook login failed");
    }
    std::optional<std::string> reply;
    // Stands for the caller of the request: it is the key under which the request is dropped again
    // after the answer.
    engine::RefPtr<engine::Node> owner(engine::Node::create());
    // Comes after the Facebook login because the access token is part of the path. pathValue is
    // applied to both the user and the token.
    HttpHelper::getInstance()->addRequest(
        w->getServerAddress("/api/login/user/" + HttpHelper::pathValue(user) + "/token/" +
                            HttpHelper::pathValue(FacebookHelper::getInstance()->getAccessToken()) +
                            "/regid/null"),
        platform::HttpMethod::Post, owner.get(), [&](const std::string& body) { reply = body; },
        false);
    // The body is searched as plain text, so the server has to write the field without a space
    // after the colon.
    if (!pumpUntil([&] { return reply.has_value(); }, 30) ||
        reply->find("\"isSuccess\":true") == std::string::npos) {
        return fail(user, "game login failed");
    }
    HttpHelper::getInstance()->deleteAllRequestsForObject(owner.get());
    // These fields are filled before the set-up screen is opened. The empty opponent id goes with
    // mode 0, the search for a random opponent.
    w->_userId = user;
    w->_userNameShort = "Pemain " + user;
    w->_topicName = subtopic;
    w->_userPhotoUrl.clear();
    w->_userCoverUrl.clear();
    w->_opponentId = "";
    w->_gameMode = 0;
    navigation::replace(navigation::Route::Matchup);

    // Either of these screens means the match is lost, so the waits below end at once instead of
    // using up their time.
    auto broken = [] {
        return support::findNode<ConnectionTimeoutScene>() != nullptr ||
               support::findNode<NoConnectionState>() != nullptr;
    };
    PlayState* play = nullptr;
    // The condition also stores the screen it finds. When broken() ended the wait, play is still
    // null, and the second test turns that into the error.
    if (!pumpUntil([&] { return (play = support::findNode<PlayState>()) != nullptr || broken(); },
                   90) ||
        !play) {
        return fail(user, "no play screen");
    }
    std::vector<Round> rounds;
    std::uniform_real_distribution<double> think(0.15, 2.5);
    // Both ends count, so there are twelve values: 0 lets the time run out, 1 to 3 pick a wrong
    // answer and 4 to 11 the right one.
    std::uniform_int_distribution<int> choice(0, 11);
    for (int r = 0; r < 6; ++r) {
        if (!pumpUntil(
                [&] {
                    // The pointer is compared before play is used, so a screen that has been
                    // replaced is not asked for its round.
                    return broken() || (support::findNode<PlayState>() == play &&
                                        play->answersOpen() && play->round() == r);
                },
                60) ||
            broken()) {
            return fail(user, "round " + std::to_string(r) + " never opened");
        }
        Round round;
        round.round = r;
        // The choice and the wait are drawn in every round that opens, tapped or not, so a round
        // that times out does not shift the random numbers of the next.
        const int pick = choice(random);
        const auto opened = Clock::now();
        const double wait = think(random);
        // The second on top is slack: the condition itself ends the wait, and the result is not
        // needed.
        pumpUntil([&] { return Clock::now() - opened > std::chrono::duration<double>(wait); },
                  wait + 1);
        // One round in twelve runs out of time; one in four is answered wrong.
        if (pick != 0 && play->round() == r && play->timeLeft() > 0.0f) {
            std::string text = play->question().correctText;
            // Tells which kind of answer was chosen, while tapped tells whether a button with that
            // text was found. A wrong choice takes the first incorrect answer in the list.
            round.right = pick > 3;
            if (!round.right) {
                for (const auto& answer : play->question().answers) {
                    if (!answer.isCorrect) {
                        text = answer.text;
                        break;
                    }
                }
            }
            engine::ui::Button* button = play->getButtonWithTitle(text);
            // Score and time are read before the tap: the points are the difference the tap makes,
            // and the time decides whether 0 points can be accepted.
            const int before = play->playerScore();
            const float left = play->timeLeft();
            if (button) {
                support::tapAt(support::centreOf(button));
                round.tapped = true;
                round.points = play->playerScore() - before;
                // A right answer in the last half second may score 0 without failing the run.
                if (round.right && left > 0.0f && round.points == 0 && left > 0.5f) {
                    return fail(user, "a right answer with time left scored nothing");
                }
            }
        }
        rounds.push_back(round);
    }
    if (!pumpUntil([&] { return support::findNode<ResultState>() != nullptr || broken(); }, 60) ||
        broken()) {
        return fail(user, "no result screen");
    }
    // The condition never holds, so this simply runs half a second of frames before the labels are
    // read.
    pumpUntil([] { return false; }, 0.5);

    rapidjson::StringBuffer buffer;
    // The writer escapes the strings, so a quote in a label does not break the line.
    rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
    json.StartObject();
    json.Key("user");
    json.String(user.c_str());
    json.Key("gameId");
    json.String(w->_gameId.c_str());
    json.Key("side");
    json.String(w->getPlayerSide().c_str());
    // The two point values come from World, while total and headline are read from the labels on
    // the screen, so a reader of the line can compare them.
    json.Key("player");
    json.Int(w->_playerPoints);
    json.Key("opponent");
    json.Int(w->_opponentPoints);
    json.Key("total");
    json.String(shown("total_value1").c_str());
    json.Key("headline");
    json.String(shown("label_menang").c_str());
    json.Key("rounds");
    json.StartArray();
    for (const Round& round : rounds) {
        json.StartObject();
        json.Key("round");
        json.Int(round.round);
        json.Key("tapped");
        json.Bool(round.tapped);
        json.Key("right");
        json.Bool(round.right);
        json.Key("points");
        json.Int(round.points);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    std::printf("%s\n", buffer.GetString());
    std::fflush(stdout);

    // Connection, requests and screens go first, while the services they use are still set. The
    // pointers are cleared last, before the client and the bridge leave scope.
    SocketIOHelper::getInstance()->disconnect();
    HttpHelper::getInstance()->destroy();
    director->reset();
    platform::services().http = nullptr;
    platform::services().facebook = nullptr;
    platform::services().connectSocket = nullptr;
    return 0;
}

#pragma once

#include "interop/support/NodeProcess.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/facebook/DesktopFacebookBridge.h"
#include "platform/net/http/CurlHttpClient.h"
#include "platform/net/http/HttpResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The development server on free loopback ports, the real HTTP client posting to the engine's
// main-thread queue, and a pump that runs director frames until a condition holds.
class DevServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // How the server sends its messages: "object" or "string" (JSON text).
    virtual std::string messageFormat() const { return "object"; }
    // The folder of served pictures; "" for the committed one.
    virtual std::string contentDir() const { return ""; }
    // The server's --bot-delay-scale; "" for its default.
    virtual std::string botDelayScale() const { return ""; }
    // The server's database file (--state); "" for an in-memory one.
    virtual std::string stateFile() const { return ""; }
    // Kills the server (SIGKILL) and starts it again on the same ports and database; false
    // with server.error() when it does not come back.
    bool killAndRestartServer();
    // The seconds after which matchmaking gives a player alone a bot; "" for its default.
    virtual std::string matchBotAfter() const { return ""; }
    std::string mainBase() const;
    std::string pushBase() const;
    // Runs frames (sleeping a little between them) until done() or the guard time is over.
    // Each frame advances the director by 1/60 s, or with wallClock set by the wall time since
    // the frame before, so that the game's timers keep pace with the server's.
    bool pumpUntil(const std::function<bool()>& done, double guardSeconds = 15.0);
    // A blocking request through the real client: the response once it has arrived.
    platform::HttpResponse request(const std::string& url, const std::string& method,
                                   const std::string& body = "");
    // A Graph development-login token for a test user.
    std::string devLogin(const std::string& userId, const std::string& permissions);

    // For screen tests over the real clients: the settings point at this server, the game's
    // HTTP client, realtime connector and Facebook bridge (signing in `user`) are installed, the
    // display is the design resolution, World is initialised and every screen route registered.
    // TearDown undoes all of it.
    void useGameClients(const std::string& user);
    // After useGameClients: signs the user in to Facebook and to the game server through the
    // game's request layer (which so learns its first nonce), as the login screen does, and
    // stores the id as World::_userId. False when either refuses. The login reply goes to
    // `reply` when one is given.
    bool loginGamePlayer(const std::string& user, std::string* reply = nullptr);

    // The game's realtime connector over the real Socket.IO client, passing on the handshake auth.
    static platform::Services::SocketConnector realSocketConnector();

    interop::NodeProcess server;
    bool wallClock = false;
    int mainPort = 0;
    int pushPort = 0;
    std::unique_ptr<platform::CurlHttpClient> http;
    std::unique_ptr<platform::DesktopFacebookBridge> facebook;

private:
    bool startServer();

    platform::Settings _savedSettings = platform::Settings::current();
};

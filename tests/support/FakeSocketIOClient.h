/*
 * Imitates both ends of a socket channel. Code under test emits into `emitted`, while the test
 * plays the server with raise(), which runs the handler registered for a named event, and
 * message(), which goes to the delegate instead.
 */
#pragma once

#include "platform/net/socketio/SocketIOClient.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// A channel that records what is emitted and lets the test play the server's side.
class FakeSocketIOClient : public platform::SocketIOClient {
public:
    explicit FakeSocketIOClient(platform::SocketIODelegate* delegate) : _delegate(delegate) {}

    std::vector<std::pair<std::string, std::string>> emitted;
    bool disconnected = false;

    bool emit(const std::string& event, const std::string& json) override {
        // A closed channel refuses the event and records nothing, so counts cover only what was
        // emitted while it was open.
        if (disconnected) {
            return false;
        }
        emitted.emplace_back(event, json);
        return true;
    }
    bool send(const std::string& json) override { return emit("message", json); }
    void on(const std::string& event, EventHandler handler) override {
        // A later handler for the same event replaces the earlier one.
        _handlers[event] = std::move(handler);
    }
    void disconnect() override { disconnected = true; }

    // The server side.
    void raise(const std::string& event, const std::string& data = "") {
        auto it = _handlers.find(event);
        // Events without a handler are ignored.
        if (it != _handlers.end() && it->second) {
            it->second(*this, data);
        }
    }
    void message(const std::string& text) {
        if (_delegate) {
            _delegate->onMessage(*this, text);
        }
    }
    // How many times the event was emitted.
    int count(const std::string& event) const {
        int n = 0;
        for (const auto& [name, json] : emitted) {
            // The comparison adds 1 for a match and 0 otherwise.
            n += name == event;
        }
        return n;
    }

private:
    platform::SocketIODelegate* _delegate;
    std::map<std::string, EventHandler> _handlers;
};

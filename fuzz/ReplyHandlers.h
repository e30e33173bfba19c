#pragma once

#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/FakeSocketIOClient.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace fuzz {

// One reply handler of the game, and how arbitrary text reaches it as the reply it handles.
struct ReplyHandler {
    const char* name;
    std::function<void(const std::string& text)> feed;
};

// What the handlers run in: a headless director with the game's resources and atlas, and the
// doubles of tests/support as the platform's services.
struct HeadlessGame {
    FakeHttpClient http;
    FakeFacebookBridge facebook;
    FakeSocketIOClient* channel = nullptr;
};

// Made on first use; the same one for every input.
HeadlessGame& headlessGame();

// Runs the scene as the only one; its requests go to headlessGame().http.
void showScene(engine::Scene* scene);
// Answers every request sent and not yet answered with status 200 and the text.
void answerRequests(const std::string& text);
// One frame of the director, so that what a handler deferred runs too.
void frame();

// Every handler, in the order they are fed; one line each in ReplyHandlers.cpp.
const std::vector<ReplyHandler>& replyHandlers();

} // namespace fuzz

/*
 * Runs one matchmaking search as a chain of requests. start() arms a one-second counter and sends
 * the first ask(), and onReply() either asks again or ends the search and calls one of the two
 * callbacks. `_searching` gates the whole flow: once it is false, late replies and ticks do
 * nothing. Both cancel() and onReply() clear it through finish(), which also stops the counter.
 */
#include "match/OpponentSearch.h"

#include "core/SafeName.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/Node.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "engine/ui/TextBMFont.h"
#include "services/HttpHelper.h"

#include <algorithm>
#include <cctype>

namespace {

// The game server's player ids; anything else never reaches a Graph path or a request URL.
bool isUserId(const std::string& id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        // std::isalnum is defined only for unsigned char values and EOF, so a negative char from a
        // multi-byte letter is cast first.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
    });
}

// Takes a copy because replaceAll() edits in place; "Ilmu Alam" becomes "Ilmu_Alam" before it is
// encoded for the path.
std::string pathName(std::string value) {
    Tools::getInstance()->replaceAll(value, " ", "_");
    return HttpHelper::pathValue(value);
}

void post(const std::string& path, engine::Node* owner, HttpHelper::Callback callback) {
    World* world = World::getInstance();
    HttpHelper::getInstance()->addRequest(world->getServerAddress(path), platform::HttpMethod::Post,
                                          owner, std::move(callback), true);
}

} // namespace

OpponentSearch::~OpponentSearch() {
    if (_searching) {
        post("/api/matchmaking/player/" + HttpHelper::pathValue(_userId) + "/cancel", nullptr,
             [](const std::string&) {});
    }
}

std::string OpponentSearch::counterText(int seconds) {
    return std::string(SEARCHING_TEXT) + " " + std::to_string(seconds) + " detik";
}

void OpponentSearch::start(engine::Node* owner, engine::ui::TextBMFont* message,
                           FoundCallback onFound, FailedCallback onFailed) {
    _owner = owner;
    _message = message;
    _onFound = std::move(onFound);
    _onFailed = std::move(onFailed);
    _userId = World::getInstance()->_userId;
    // Must be true before ask(), since onReply() drops any reply while it is false.
    _searching = true;
    _seconds = 0;
    if (_message) {
        _message->setString(counterText(0));
    }
    if (_owner) {
        _owner->schedule(_lifeline.guard([this](float) { onTick(); }), 1.0f, TICK_KEY);
    }
    ask();
}

void OpponentSearch::cancel() {
    if (!_searching) {
        return;
    }
    // Goes first: with `_searching` cleared, a reply still under way is ignored and the destructor
    // sends no second cancel.
    finish();
    post("/api/matchmaking/player/" + HttpHelper::pathValue(_userId) + "/cancel", nullptr,
         [](const std::string&) {});
}

void OpponentSearch::ask() {
    World* world = World::getInstance();
    post("/api/matchmaking/topic/" + pathName(world->_topicName) + "/player/" +
             HttpHelper::pathValue(_userId) + "/name/" + pathName(world->_userNameShort) +
             "/search",
         _owner, _lifeline.guard([this](const std::string& body) { onReply(body); }));
}

void OpponentSearch::onReply(const std::string& body) {
    if (!_searching) {
        return;
    }
    rapidjson::Document doc;
    const std::string status =
        HttpHelper::readAnswer(body, doc) ? engine::json::text(doc, {"status"}) : "";
    // An unreadable answer leaves the status empty, so it matches neither word and ends below as a
    // failure.
    if (status == "waiting") {
        ask();
        return;
    }
    Match match;
    if (status == "found") {
        match.gameId = engine::json::text(doc, {"gameId"});
        match.isSideA = engine::json::text(doc, {"side"}) != "b";
        match.opponentId = engine::json::text(doc, {"userIdLawan"});
        match.opponentNameShort = engine::json::text(doc, {"namaLawan"});
        match.opponentPangkat = engine::json::text(doc, {"pangkatLawan"});
    }
    // Ends the search before the callbacks, so that they find isSearching() false and the counter
    // stopped, also when they start a new search.
    finish();
    if (status != "found" || !safename::isGameId(match.gameId) || !isUserId(match.opponentId)) {
        engine::logError("opponent search: the game server's answer is not a match: " +
                         (status.empty() ? std::string("a refusal") : "status \"" + status + "\""));
        if (_onFailed) {
            _onFailed();
        }
        return;
    }
    if (_message) {
        _message->setString(FOUND_TEXT);
    }
    if (_onFound) {
        _onFound(match);
    }
}

void OpponentSearch::onTick() {
    if (!_searching) {
        return;
    }
    // Counts ticks of the one-second timer rather than measuring the time between them.
    ++_seconds;
    if (_message) {
        _message->setString(counterText(_seconds));
    }
}

void OpponentSearch::finish() {
    _searching = false;
    if (_owner) {
        _owner->unschedule(TICK_KEY);
    }
}

#pragma once

#include "match/Lifeline.h"

#include <functional>
#include <string>

namespace engine {
class Node;
namespace ui {
class TextBMFont;
}
} // namespace engine

// The search for a random live opponent on a subtopic (match set-up, mode 0). The game server
// answers a search request by long poll: "found" with the game, or "waiting" after its bound,
// when the search asks again at once, until it ends. Meanwhile a text shows the seconds waited.
//
// Requests belong to the owner screen, so that its destructor drops a late reply. Ending the
// search before it found anyone (cancel, or destroying the search) tells the server, by a
// request without owner that outlives the screen.
class OpponentSearch {
public:
    struct Match {
        std::string gameId;
        bool isSideA = true;
        std::string opponentId;
        std::string opponentNameShort;
        std::string opponentPangkat;
    };
    using FoundCallback = std::function<void(const Match&)>;
    using FailedCallback = std::function<void()>;

    static constexpr const char* SEARCHING_TEXT = "Mencari lawan...";
    static constexpr const char* FOUND_TEXT = "Lawan ditemukan!";
    static constexpr const char* TICK_KEY = "opponentSearchTick";

    OpponentSearch() = default;
    ~OpponentSearch();
    OpponentSearch(const OpponentSearch&) = delete;
    OpponentSearch& operator=(const OpponentSearch&) = delete;

    // Starts the search for World's player on World::_topicName. `message` (may be null) shows
    // the seconds waited; `owner` owns the requests and runs the counter. onFailed runs for a
    // refusal or a reply that is not a search answer.
    void start(engine::Node* owner, engine::ui::TextBMFont* message, FoundCallback onFound,
               FailedCallback onFailed);
    // Ends a running search and tells the server; nothing when none runs.
    void cancel();

    bool isSearching() const { return _searching; }
    int secondsWaited() const { return _seconds; }
    // The text of the counter after `seconds`.
    static std::string counterText(int seconds);

private:
    void ask();
    void onReply(const std::string& body);
    void onTick();
    void finish();

    engine::Node* _owner = nullptr;
    engine::ui::TextBMFont* _message = nullptr;
    FoundCallback _onFound;
    FailedCallback _onFailed;
    std::string _userId;
    bool _searching = false;
    int _seconds = 0;
    Lifeline _lifeline;
};

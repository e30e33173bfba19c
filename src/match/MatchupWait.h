#pragma once

#include <string>

// What the match set-up waits for before the countdown, and what it tells the player meanwhile:
// the host of a live challenge counts the seconds the friend takes, hears that the friend
// declined or backed out (or is told that the friend has not answered after FRIEND_WAIT), and
// may turn the game into an asynchronous one by "play now". No clock is read here: the screen
// passes each second in, and draws what each event brings.
class MatchupWait {
public:
    // The play-now offer comes this long after the player's side is shown.
    static constexpr float PLAY_NOW_DELAY = 8.0f;
    static constexpr float FRIEND_WAIT = 30.0f;
    // The channel gives up on an expected message after 240 s, a rule for a server gone silent;
    // a host who waits for a friend, told so and free to choose, renews it this often.
    static constexpr int RENEW_EVERY = 60;
    // The seconds the opponent's name and pictures are awaited before the opponent is shown
    // without them.
    static constexpr int OPPONENT_DATA_WAIT = 5;

    static constexpr const char* WAITING_TEXT = "Menunggu lawan...";
    static constexpr const char* DECLINED_TEXT = "Temanmu memilih nanti";
    static constexpr const char* UNANSWERED_TEXT = "Temanmu belum menjawab";
    static constexpr const char* WITHDRAWN_TEXT = "Temanmu batal bermain";

    // The text of the waiting counter after `seconds`.
    static std::string waitingText(int seconds);
    // The modes that offer play-now: accepting a live challenge (2) and challenging a friend (3).
    static bool offersPlayNow(int gameMode) { return gameMode == 2 || gameMode == 3; }

    // The host's challenge waits for the friend, from zero seconds.
    void startFriendWait();
    // What one more second of the friend's wait brings.
    struct Second {
        // The counter shows waitingText(secondsWaited()); it stops once the friend answered.
        bool showCounter = false;
        // FRIEND_WAIT passed without an answer: UNANSWERED_TEXT is the title, the wait goes on.
        bool unanswered = false;
        // The expectation of the start on the channel is renewed.
        bool renew = false;
    };
    // `expectingStart`: the channel still expects "start_game".
    Second tick(bool expectingStart);
    // The friend answered with a title; a final answer (declined, backed out) ends the wait.
    // False when it changes nothing: no wait, or a passing title after one already given.
    bool friendAnswered(bool final);

    // The play-now offer is shown: only to the host of a game, before the countdown, unless
    // play-now was used or the challenge is off.
    bool offer(bool isHost, bool hasGame, bool countdownShown);
    // Play-now pressed: true the first time; the live start asked for is off, and so is the wait.
    bool usePlayNow();
    // The start is asked for once (again after play-now).
    bool requestStart();
    // The countdown starts: no more waiting, no offer.
    void startCountdown();
    // The challenge is off: nothing more is waited for or offered.
    void cancel();

    // What the set-up makes of the channel closing before the start.
    enum class Closed {
        // Leaving, already off, played alone by play-now, or counting down: nothing.
        Ignored,
        // The friend of the challenge's host backed out after accepting: WITHDRAWN_TEXT, final.
        Withdrawn,
        // The challenge is off.
        Cancelled,
    };
    Closed channelClosed(bool leaving, bool countdownShown, bool challengeHost) const;

    // What the middle shows once the opponent is shown.
    enum class Centre { Offer, Waiting, Clear };
    Centre centre() const;
    // Another second without the opponent's name and pictures: true once they are awaited no
    // longer.
    bool opponentDataOverdue() { return ++_opponentDataSeconds > OPPONENT_DATA_WAIT; }

    bool isWaitingForFriend() const { return _waitingForFriend; }
    int secondsWaited() const { return _seconds; }
    bool offerShown() const { return _offerShown; }
    bool cancelled() const { return _cancelled; }
    bool playNowUsed() const { return _playNowUsed; }

private:
    bool _waitingForFriend = false;
    bool _answered = false;
    bool _offerShown = false;
    bool _playNowUsed = false;
    bool _cancelled = false;
    bool _startRequested = false;
    int _seconds = 0;
    int _opponentDataSeconds = 0;
};

/*
 * Keeps the flags and second count behind the wait for a match to start, and answers each event
 * with what the caller should show or do. Ticks and answers act on a wait opened by
 * startFriendWait; play-now, the countdown and cancelling each end it and withdraw the offer. The
 * play-now and cancelled flags are never reset here, so they block later offers for the object's
 * lifetime.
 */
#include "match/MatchupWait.h"

std::string MatchupWait::waitingText(int seconds) {
    return std::string(WAITING_TEXT) + " " + std::to_string(seconds) + " detik";
}

void MatchupWait::startFriendWait() {
    _waitingForFriend = true;
    _answered = false;
    _seconds = 0;
}

MatchupWait::Second MatchupWait::tick(bool expectingStart) {
    Second second;
    ++_seconds;
    // Read before the timeout below sets _answered, so second 30 still shows the counter and
    // second 31 is the first without it.
    second.showCounter = !_answered;
    if (_seconds == static_cast<int>(FRIEND_WAIT)) {
        second.unanswered = friendAnswered(false);
    }
    second.renew = _seconds % RENEW_EVERY == 0 && expectingStart;
    return second;
}

bool MatchupWait::friendAnswered(bool final) {
    // A final answer still gets through after the timeout title, but nothing does once a final one
    // has ended the wait.
    if (!_waitingForFriend || (_answered && !final)) {
        return false;
    }
    _answered = true;
    if (final) {
        _waitingForFriend = false;
    }
    return true;
}

bool MatchupWait::offer(bool isHost, bool hasGame, bool countdownShown) {
    if (!isHost || !hasGame || _playNowUsed || _cancelled || countdownShown) {
        return false;
    }
    _offerShown = true;
    return true;
}

bool MatchupWait::usePlayNow() {
    if (_playNowUsed) {
        return false;
    }
    _playNowUsed = true;
    // Lets requestStart succeed once more, for the game play-now starts.
    _startRequested = false;
    _offerShown = false;
    _waitingForFriend = false;
    return true;
}

bool MatchupWait::requestStart() {
    if (_startRequested) {
        return false;
    }
    _startRequested = true;
    return true;
}

void MatchupWait::startCountdown() {
    _waitingForFriend = false;
    _offerShown = false;
}

void MatchupWait::cancel() {
    _cancelled = true;
    _waitingForFriend = false;
    _offerShown = false;
}

MatchupWait::Closed MatchupWait::channelClosed(bool leaving, bool countdownShown,
                                               bool challengeHost) const {
    if (leaving || _cancelled || _playNowUsed || countdownShown) {
        return Closed::Ignored;
    }
    return challengeHost ? Closed::Withdrawn : Closed::Cancelled;
}

MatchupWait::Centre MatchupWait::centre() const {
    if (_offerShown) {
        return Centre::Offer;
    }
    return _waitingForFriend ? Centre::Waiting : Centre::Clear;
}

/*
 * Runs MatchupWait through the host's wait for a friend without a real clock: one call to tick
 * stands for one second. A table of events is played on a fresh wait and the outcome compared as a
 * single log line, which checks order and timing together. The later tests reuse the same player
 * to bring a wait into a given state, then ask it about the play-now offer, the start request or a
 * closed channel. The wait for the opponent's pictures is counted apart from all this.
 */
#include "match/MatchupWait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One thing that happens while the host waits.
struct Event {
    // Seconds and SecondsUnexpected differ only in the flag given to tick, which says whether the
    // friend is still expected; without it no renewal is asked for. The seconds field is read for
    // these two kinds alone, and its default of 0 makes a bare Seconds event do nothing.
    enum Kind { Seconds, SecondsUnexpected, Declined, Withdrawn, Countdown, PlayNow, Cancel } kind;
    int seconds = 0;
};

// Plays `events` on a wait just started and writes down what they brought: each title with the
// second it came, each renewal, and the last second whose counter was shown.
std::string play(MatchupWait& wait, const std::vector<Event>& events) {
    // Starts the wait itself, so a wait handed in need not be started. The log always ends with
    // the counter, which stays 0 if no tick showed one.
    std::string log;
    int lastCounter = 0;
    // Logs a title only if friendAnswered accepts it, so an answer that comes after the wait has
    // ended leaves no trace. A true final ends the wait along with showing the title.
    auto title = [&](const char* text, bool final) {
        if (wait.friendAnswered(final)) {
            log += std::string(text) + " @" + std::to_string(wait.secondsWaited()) + "; ";
        }
    };
    wait.startFriendWait();
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Seconds:
        case Event::SecondsUnexpected:
            for (int i = 0; i < event.seconds; ++i) {
                const MatchupWait::Second second = wait.tick(event.kind == Event::Seconds);
                // One tick can report several things at once. Second 30 still shows its counter
                // and also brings the no-answer title, which is why the logs hold both "@30" and
                // "counter 30".
                if (second.showCounter) {
                    lastCounter = wait.secondsWaited();
                }
                if (second.unanswered) {
                    log += std::string(MatchupWait::UNANSWERED_TEXT) + " @" +
                           std::to_string(wait.secondsWaited()) + "; ";
                }
                if (second.renew) {
                    log += "renew @" + std::to_string(wait.secondsWaited()) + "; ";
                }
            }
            break;
        case Event::Declined:
            title(MatchupWait::DECLINED_TEXT, true);
            break;
        case Event::Withdrawn:
            title(MatchupWait::WITHDRAWN_TEXT, true);
            break;
        case Event::Countdown:
            wait.startCountdown();
            break;
        case Event::PlayNow:
            wait.usePlayNow();
            break;
        case Event::Cancel:
            wait.cancel();
            break;
        }
    }
    return log + "counter " + std::to_string(lastCounter);
}

TEST(MatchupWait, TheHostsWaitForTheFriendSecondBySecond) {
    using E = Event;
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::string log;
        bool waiting;
    };
    // In the first case 125 ticks give the title at 30 and renewals at 60 and 120, while the
    // counter stays at 30 because the title has taken its place. With a decline after 40 seconds
    // the title changes at 40 but the counter remains 30. Having no answer keeps the wait going; a
    // decline, a withdrawal, the countdown, play-now and a cancel each end it, and later answers
    // are then dropped.
    const Case cases[] = {
        {"no answer: told at 30 s, waits on, the start renewed every 60 s",
         {{E::Seconds, 125}},
         "Temanmu belum menjawab @30; renew @60; renew @120; counter 30",
         true},
        {"just before the time nothing is said", {{E::Seconds, 29}}, "counter 29", true},
        {"declined at 12 s ends the wait",
         {{E::Seconds, 12}, {E::Declined}},
         "Temanmu memilih nanti @12; counter 12",
         false},
        {"declined after the no-answer title still ends the wait",
         {{E::Seconds, 40}, {E::Declined}},
         "Temanmu belum menjawab @30; Temanmu memilih nanti @40; counter 30",
         false},
        {"backing out after a decline changes nothing",
         {{E::Seconds, 3}, {E::Declined}, {E::Withdrawn}},
         "Temanmu memilih nanti @3; counter 3",
         false},
        {"backed out",
         {{E::Seconds, 7}, {E::Withdrawn}},
         "Temanmu batal bermain @7; counter 7",
         false},
        {"no renewal once the channel expects nothing",
         {{E::SecondsUnexpected, 61}},
         "Temanmu belum menjawab @30; counter 30",
         true},
        {"the friend came: a later decline is not shown",
         {{E::Seconds, 5}, {E::Countdown}, {E::Declined}},
         "counter 5",
         false},
        {"after play-now nothing is waited for",
         {{E::Seconds, 9}, {E::PlayNow}, {E::Withdrawn}},
         "counter 9",
         false},
        {"a challenge that is off waits no more",
         {{E::Seconds, 2}, {E::Cancel}, {E::Declined}},
         "counter 2",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchupWait wait;
        // Compared before isWaitingForFriend is asked, since play is what brings the wait to its
        // final state.
        EXPECT_EQ(play(wait, c.events), c.log);
        EXPECT_EQ(wait.isWaitingForFriend(), c.waiting);
    }
}

TEST(MatchupWait, ATitleStopsTheCounterUntilANewWait) {
    MatchupWait wait;
    EXPECT_FALSE(wait.friendAnswered(true)) << "nobody is waited for yet";
    wait.startFriendWait();
    wait.tick(true);
    // A title that is not final is shown while the wait itself goes on, so the next tick is still
    // valid but has no counter to show.
    EXPECT_TRUE(wait.friendAnswered(false));
    EXPECT_FALSE(wait.tick(true).showCounter) << "the title stays";
    wait.startFriendWait();
    EXPECT_TRUE(wait.tick(true).showCounter) << "a new wait counts again from zero";
    // Starting again clears both the title and the seconds, so this is second 1 and not second 3.
    EXPECT_EQ(wait.secondsWaited(), 1);
    EXPECT_EQ(MatchupWait::waitingText(12), "Menunggu lawan... 12 detik");
}

TEST(MatchupWait, ThePlayNowOffer) {
    for (int mode : {0, 1, 2, 3}) {
        EXPECT_EQ(MatchupWait::offersPlayNow(mode), mode >= 2) << "mode " << mode;
    }
    struct Case {
        const char* name;
        bool host, game, countdown;
        Event::Kind before; // PlayNow, Cancel, or Seconds for nothing
        bool offered;
    };
    const Case cases[] = {
        {"the host of a game", true, true, false, Event::Seconds, true},
        {"the friend never", false, true, false, Event::Seconds, false},
        {"no game yet", true, false, false, Event::Seconds, false},
        {"counting down", true, true, true, Event::Seconds, false},
        {"used already", true, true, false, Event::PlayNow, false},
        {"the challenge is off", true, true, false, Event::Cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchupWait wait;
        // Starts the wait and applies at most one event. For Seconds the count is 0, so the wait
        // is simply running.
        play(wait, {{c.before}});
        EXPECT_EQ(wait.offer(c.host, c.game, c.countdown), c.offered);
        EXPECT_EQ(wait.offerShown(), c.offered);
        // The offer takes the centre ahead of the waiting text, even though the wait is still on.
        // Where it is refused the waiting text stays, except after play-now or a cancel, which
        // ended the wait and leave the centre clear.
        EXPECT_EQ(wait.centre(), c.offered
                                     ? MatchupWait::Centre::Offer
                                     : (wait.isWaitingForFriend() ? MatchupWait::Centre::Waiting
                                                                  : MatchupWait::Centre::Clear));
    }
}

TEST(MatchupWait, PlayNowWorksOnceAndCallsTheLiveStartOff) {
    MatchupWait wait;
    wait.startFriendWait();
    ASSERT_TRUE(wait.offer(true, true, false));
    EXPECT_TRUE(wait.requestStart());
    // A start can be requested once per game, so a second trigger for the same one is turned down.
    EXPECT_FALSE(wait.requestStart()) << "the start is asked for once";
    EXPECT_TRUE(wait.usePlayNow());
    EXPECT_FALSE(wait.offerShown());
    EXPECT_FALSE(wait.isWaitingForFriend());
    EXPECT_EQ(wait.centre(), MatchupWait::Centre::Clear);
    // Using play-now makes the start available again. Without that, the request already made for
    // the live game would keep the asynchronous one from starting.
    EXPECT_TRUE(wait.requestStart()) << "the asynchronous game starts by itself";
    EXPECT_FALSE(wait.usePlayNow()) << "a second press does nothing";
}

TEST(MatchupWait, WhatAClosedChannelMeans) {
    using C = MatchupWait::Closed;
    struct Case {
        const char* name;
        bool leaving, countdown, challengeHost;
        Event::Kind before;
        C closed;
    };
    // Leaving, a running countdown, play-now and a cancel all win over the host's role: two of the
    // ignored rows have challengeHost set and would otherwise read as Withdrawn. Only when none of
    // them applies does the role decide between Withdrawn and Cancelled.
    const Case cases[] = {
        {"the challenge's host: the friend backed out", false, false, true, Event::Seconds,
         C::Withdrawn},
        {"anyone else: the challenge is off", false, false, false, Event::Seconds, C::Cancelled},
        {"leaving", true, false, true, Event::Seconds, C::Ignored},
        {"counting down", false, true, false, Event::Seconds, C::Ignored},
        {"playing alone after play-now", false, false, true, Event::PlayNow, C::Ignored},
        {"already off", false, false, false, Event::Cancel, C::Ignored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchupWait wait;
        play(wait, {{c.before}});
        EXPECT_EQ(wait.channelClosed(c.leaving, c.countdown, c.challengeHost), c.closed);
    }
}

// opponentDataOverdue counts its own calls, needs no started wait and no tick, and so must be
// called once a second; calling it more often would shorten the wait. The first five calls return
// false, the sixth and later ones true.
TEST(MatchupWait, TheOpponentsPicturesAreAwaitedFiveSeconds) {
    MatchupWait wait;
    std::vector<bool> overdue;
    for (int second = 1; second <= 7; ++second) {
        overdue.push_back(wait.opponentDataOverdue());
    }
    EXPECT_EQ(overdue, (std::vector<bool>{false, false, false, false, false, true, true}));
}

} // namespace

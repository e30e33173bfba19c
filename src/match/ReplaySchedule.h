#pragma once

#include <string>
#include <vector>

// The guest's replay of the host's stored answers: each is shown the host's time into its round,
// and belongs to that round only. A round that settles before the host's time takes the replay
// as it moves on; the timer of a round left never acts on a later one.
class ReplaySchedule {
public:
    ReplaySchedule() = default;
    ReplaySchedule(std::vector<std::string> answerIds, std::vector<float> times, float answerTime);

    // The host's answer of a round: its id ("-" for none, also where the record has a gap), the
    // seconds it took (the whole round for a gap), and whether it is no answer at all.
    struct Replay {
        std::string answerId;
        float seconds;
        bool noAnswer;
    };
    Replay at(int round) const;

    // The round opened: its replay is due `at(round).seconds` from now.
    void arm(int round) { _replayRound = round; }
    // Whether the replay of `round` is still to come.
    bool isPending(int round) const { return _replayRound == round; }
    // The replay is shown: nothing more is due.
    void take() { _replayRound = -1; }

private:
    std::vector<std::string> _answerIds;
    std::vector<float> _times;
    float _answerTime = 0.0f;
    int _replayRound = -1;
};

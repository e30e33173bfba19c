#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A console reporter that, after the run, prints the time ratio of named benchmark pairs
// measured in the same run (by name, aggregates of repeated ones included) and checks the goals:
// a pair with a limit fails the run when any measured repetition's ratio is above it, a floor
// when any repetition's counter is below it, and either when it was not measured at all.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string label;
        std::string numerator;
        std::string denominator;
        // The largest ratio allowed; 0 for none.
        double atMost = 0.0;
    };
    // A counter (such as "fps") that every run of a benchmark must reach.
    struct Floor {
        std::string label;
        std::string benchmark;
        std::string counter;
        double atLeast = 0.0;
    };

    RatioReporter(std::vector<Pair> pairs, std::vector<Floor> floors)
        : _pairs(std::move(pairs)), _floors(std::move(floors)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;
    bool failed() const { return _failed; }

private:
    void finalizePair(const Pair& pair);
    void finalizeFloor(const Floor& floor);

    std::vector<Pair> _pairs;
    std::vector<Floor> _floors;
    bool _failed = false;
    // Real time of each run, by name, in the order of the repetitions.
    std::map<std::string, std::vector<double>> _times;
    std::map<std::string, std::vector<double>> _counters; // key: name + "|" + counter
};

// What a benchmark's own check of its result found; `detail` says what was compared.
struct CheckResult {
    bool passed = false;
    std::string detail;
};

// Runs `check` first, if given: when it fails, says why and returns 1 without measuring
// anything. Otherwise runs the registered benchmarks with the reporter and returns the process
// exit code: 1 when a goal (a limited ratio or a floor) was missed, unless the command line holds
// --report-only, which prints the verdicts without failing on them.
int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs,
                  const std::function<CheckResult()>& check = {},
                  std::vector<RatioReporter::Floor> floors = {});

// Removes --report-only from the command line; true when it was there.
bool takeReportOnly(int& argc, char** argv);

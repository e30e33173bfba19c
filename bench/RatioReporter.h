#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A console reporter that, after the run, prints the time ratio of named benchmark pairs
// measured in the same run (by name, aggregates of repeated ones included). A pair with a limit is
// checked before its line is printed: a ratio above the limit, or a pair that was not measured,
// fails the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string label;
        std::string numerator;
        std::string denominator;
        // The largest ratio allowed; 0 for none.
        double atMost = 0.0;
    };

    explicit RatioReporter(std::vector<Pair> pairs) : _pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;
    bool failed() const { return _failed; }

private:
    std::vector<Pair> _pairs;
    bool _failed = false;
    std::map<std::string, double> _times;
};

// What a benchmark's own check of its result found; `detail` says what was compared.
struct CheckResult {
    bool passed = false;
    std::string detail;
};

// Runs `check` first, if given: when it fails, says why and returns 1 without measuring
// anything. Otherwise runs the registered benchmarks with the reporter and returns the process
// exit code, 1 when a limited ratio failed its check.
int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs,
                  const std::function<CheckResult()>& check = {});

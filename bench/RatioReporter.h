#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A console reporter that, after the run, prints the time ratio of named benchmark pairs
// measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string label;
        std::string numerator;
        std::string denominator;
    };

    explicit RatioReporter(std::vector<Pair> pairs) : _pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<Pair> _pairs;
    std::map<std::string, double> _times;
};

// What a benchmark's own check of its result found; `detail` says what was compared.
struct CheckResult {
    bool passed = false;
    std::string detail;
};

// Runs `check` first: when it fails, says why and returns 1 without measuring anything.
// Otherwise runs the registered benchmarks with the reporter and returns 0.
int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs,
                  const std::function<CheckResult()>& check);

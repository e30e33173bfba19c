#pragma once

#include <benchmark/benchmark.h>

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

// Runs the registered benchmarks with the reporter; returns the process exit code.
int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs);

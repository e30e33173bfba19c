/*
 * Gathers the adjusted real time and the counters of each error-free run while the benchmarks
 * report, then prints ratios and goal verdicts once the console output is done. ReportRuns fills
 * two maps keyed by benchmark name and Finalize reads them, so verdicts come only after the last
 * run. A missed goal sets one flag that is never cleared, and runWithRatios turns it into the exit
 * code, after it has parsed the command line and run the optional check.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Repeated benchmarks also give their aggregates ("..._median").
        if (run.error_occurred) {
            continue;
        }
        const std::string name = run.benchmark_name();
        // Adjusted time is per iteration and in the benchmark's own time unit, so the two sides of
        // a pair must use the same unit for their ratio to mean anything.
        _times[name].push_back(run.GetAdjustedRealTime());
        for (const auto& [counter, value] : run.counters) {
            _counters[name + "|" + counter].push_back(value.value);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    for (const Pair& pair : _pairs) {
        finalizePair(pair);
    }
    for (const Floor& floor : _floors) {
        finalizeFloor(floor);
    }
}

void RatioReporter::finalizePair(const Pair& pair) {
    auto n = _times.find(pair.numerator);
    auto d = _times.find(pair.denominator);
    // A command-line filter that leaves out one side ends here: a pair without a limit is skipped
    // silently, one with a limit fails.
    if (n == _times.end() || d == _times.end()) {
        if (pair.atMost > 0.0) {
            _failed = true;
            std::printf("ratio %-40s not measured: FAILED\n", pair.label.c_str());
        }
        return;
    }
    // Repetition i of one against repetition i of the other.
    const std::size_t count = std::min(n->second.size(), d->second.size());
    std::string ratios;
    bool within = true;
    for (std::size_t i = 0; i < count; ++i) {
        // A zero denominator gives a huge ratio instead of a division by zero, so a limited pair
        // fails on it.
        const double ratio = d->second[i] > 0.0 ? n->second[i] / d->second[i] : 1e9;
        // One bad repetition is enough: with a limit of 1.0, ratios of 0.98 and 1.02 fail the
        // pair.
        within = within && (pair.atMost <= 0.0 || ratio <= pair.atMost);
        char text[32];
        std::snprintf(text, sizeof text, "%s%.3f", i ? " " : "", ratio);
        ratios += text;
    }
    std::string verdict;
    if (pair.atMost > 0.0) {
        _failed = _failed || !within;
        char limit[64];
        std::snprintf(limit, sizeof limit, "  at most %.2f: %s", pair.atMost,
                      within ? "ok" : "FAILED");
        verdict = limit;
    }
    std::printf("ratio %-40s %s  (%s / %s)%s\n", pair.label.c_str(), ratios.c_str(),
                pair.numerator.c_str(), pair.denominator.c_str(), verdict.c_str());
}

void RatioReporter::finalizeFloor(const Floor& floor) {
    auto found = _counters.find(floor.benchmark + "|" + floor.counter);
    if (found == _counters.end() || found->second.empty()) {
        _failed = true;
        std::printf("goal  %-40s not measured: FAILED\n", floor.label.c_str());
        return;
    }
    std::string values;
    bool within = true;
    for (std::size_t i = 0; i < found->second.size(); ++i) {
        within = within && found->second[i] >= floor.atLeast;
        char text[32];
        std::snprintf(text, sizeof text, "%s%.1f", i ? " " : "", found->second[i]);
        values += text;
    }
    _failed = _failed || !within;
    std::printf("goal  %-40s %s %s  at least %.1f: %s\n", floor.label.c_str(), values.c_str(),
                floor.counter.c_str(), floor.atLeast, within ? "ok" : "FAILED");
}

bool takeReportOnly(int& argc, char** argv) {
    bool found = false;
    // Slot 0 keeps the program name. The write position never passes the read position, so the
    // arguments can be packed in place.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--report-only") == 0) {
            found = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return found;
}

int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs,
                  const std::function<CheckResult()>& check,
                  std::vector<RatioReporter::Floor> floors) {
    // The flag must go before the library parses the rest, or it would be reported as unrecognized
    // and end the program with 1.
    const bool reportOnly = takeReportOnly(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (check) {
        const CheckResult result = check();
        if (!result.passed) {
            std::fprintf(stderr, "check failed: %s\n", result.detail.c_str());
            return 1;
        }
        std::printf("check passed: %s\n", result.detail.c_str());
    }
    RatioReporter reporter(std::move(pairs), std::move(floors));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed() && reportOnly) {
        std::printf("a goal was missed (--report-only: not failing)\n");
        return 0;
    }
    return reporter.failed() ? 1 : 0;
}

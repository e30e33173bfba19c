#include "RatioReporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Repeated benchmarks also give their aggregates ("..._median").
        if (!run.error_occurred) {
            _times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    for (const Pair& pair : _pairs) {
        auto n = _times.find(pair.numerator);
        auto d = _times.find(pair.denominator);
        if (n == _times.end() || d == _times.end() || d->second <= 0.0) {
            if (pair.atMost > 0.0) {
                _failed = true;
                std::printf("ratio %-40s not measured: FAILED\n", pair.label.c_str());
            }
            continue;
        }
        const double ratio = n->second / d->second;
        std::string verdict;
        if (pair.atMost > 0.0) {
            const bool within = ratio <= pair.atMost;
            _failed = _failed || !within;
            char limit[64];
            std::snprintf(limit, sizeof limit, "  at most %.2f: %s", pair.atMost,
                          within ? "ok" : "FAILED");
            verdict = limit;
        }
        std::printf("ratio %-40s %.3f  (%s / %s)%s\n", pair.label.c_str(), ratio,
                    pair.numerator.c_str(), pair.denominator.c_str(), verdict.c_str());
    }
}

int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs,
                  const std::function<CheckResult()>& check) {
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
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

// One frame of the scheduler and the action manager with N nodes, each running a repeating
// sequence and a repeating timer; prints the ratio of the median costs of 10 000 and 1 000
// nodes (10 is linear). Before measuring, the check runs two simulated seconds and counts what
// the nodes' timers and sequences did.

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/actions/Actions.h"
#include "engine/base/Director.h"
#include "engine/platform/View.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace engine;

// Resets the director first, so no node of an earlier scene adds to the cost or the count. The
// node callbacks keep the ticks pointer, so the counter must outlive the scene.
void buildScene(Director* director, int count, int* ticks) {
    director->reset();
    director->setView(View::create("bench", {600.0f, 854.0f}));
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    // The empty scene has its first frame here, so each frame that a caller times or counts has
    // all the nodes in it.
    director->advance(1.0 / 60.0);
    for (int i = 0; i < count; ++i) {
        Node* node = Node::create();
        node->setPosition(static_cast<float>(i % 600), static_cast<float>(i % 854));
        scene->addChild(node);
        // The steps last 0.5 + 0.25 + 0.25 + 0.5 + 0.25 = 1.75 s. The two moves cancel and the
        // last fade returns to 255, so repeating does not carry a node away.
        node->runAction(RepeatForever::create(
            Sequence::create({EaseOut::create(MoveBy::create(0.5f, Vec2(10.0f, 0.0f)), 3.0f),
                              FadeTo::create(0.25f, 128), DelayTime::create(0.25f),
                              MoveBy::create(0.5f, Vec2(-10.0f, 0.0f)), FadeTo::create(0.25f, 255),
                              CallFunc::create([ticks] { ++*ticks; })})));
        // Adds to the same counter as the sequence's end, so the check compares one sum.
        node->schedule([ticks](float) { ++*ticks; }, 0.2f, "tick");
    }
}

void BM_SchedulerFrame(benchmark::State& state) {
    Director* director = Director::getInstance();
    int ticks = 0;
    buildScene(director, static_cast<int>(state.range(0)), &ticks);
    for (auto _ : state) {
        director->advance(1.0 / 60.0);
    }
    benchmark::DoNotOptimize(ticks);
    // Items are nodes times frames, which makes the rate one per node.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Drops the scene while ticks, a local that its callbacks write to, still exists.
    director->reset();
}
// The five repetitions give the median aggregate that RatioReporter picks out.
BENCHMARK(BM_SchedulerFrame)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// In two seconds each node's timer fires every 0.2 s and its 1.75 s sequence ends once.
bool checkTwoSeconds() {
    constexpr int kNodes = 1000;
    Director* director = Director::getInstance();
    int ticks = 0;
    buildScene(director, kNodes, &ticks);
    for (int frame = 0; frame < 120; ++frame) {
        director->advance(1.0 / 60.0);
    }
    director->reset();
    // Each node owes 2 / 0.2 = 10 timer calls and one sequence end, the second being due only at
    // 3.5 s: 1000 * 11 = 11000.
    const int expected = kNodes * (10 + 1);
    if (ticks != expected) {
        std::fprintf(stderr, "check failed: %d nodes over 2 s gave %d ticks, %d due\n", kNodes,
                     ticks, expected);
        return false;
    }
    std::printf("check passed: %d nodes over 2 s gave the %d timer and sequence ticks due\n",
                kNodes, ticks);
    return true;
}

// Prints as the console reporter does and keeps the medians for the ratio in main.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // The key is the argument alone, such as "1000", which main looks up.
                medians[run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!checkTwoSeconds()) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto small = reporter.medians.find("1000");
    const auto large = reporter.medians.find("10000");
    // A benchmark filter can leave either size out; then no ratio is printed.
    if (small != reporter.medians.end() && large != reporter.medians.end() && small->second > 0.0) {
        std::printf("frame cost ratio 10000/1000 nodes: %.2f (linear: 10)\n",
                    large->second / small->second);
    }
    benchmark::Shutdown();
    return 0;
}

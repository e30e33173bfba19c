// Echo round trips and a burst through one socket.io server: our client on the main thread's
// NetworkLoop (the director's FrameLoop sleeps in it, and the socket, its timers and the
// deliveries run there, with no worker thread), then the official JavaScript client, then their
// ratios. Each reply's handler emits the next message, as in the JavaScript driver.
// Both clients ask for an acknowledgement of every emit. Every echo must come back as the
// message sent, in order, and every emit must be acknowledged, with no error on the way;
// otherwise the program says which run failed and exits 1 before printing any figure. A missed
// goal (below) exits 1 too, unless --report-only is given.
#include "RatioReporter.h"
#include "engine/base/Director.h"
#include "engine/base/FrameLoop.h"
#include "interop/support/NodeProcess.h"
#include "platform/net/NetworkLoop.h"
#include "platform/net/socketio/BeastSocketIOClient.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSequential = 20000;
constexpr int kWarmup = 1000;
constexpr int kBurst = 50000;

struct Result {
    double p50Us = 0;
    double p99Us = 0;
    double burstSeconds = 0;
    // CPU time of the client's process for each measured round trip and each burst message.
    double cpuSequentialUs = 0;
    double cpuBurstUs = 0;
    bool valid = false;
};

interop::NodeProcess server;
Result ours;
Result reference;

std::string serverUrl() {
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/bench";
}

// Same bytes as the JavaScript driver's message.
std::string message(int i) {
    return R"({"action":"sync_jawaban","jawaban":"Jawaban nomor )" + std::to_string(i) +
           R"(","time":3.25,"isHost":true})";
}

// Whether a reply is the echo of message(i).
bool isEcho(const std::string& reply, int i) {
    return reply.find(R"("jawaban":"Jawaban nomor )" + std::to_string(i) + "\"") !=
           std::string::npos;
}

double percentile(std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))];
}

// User and system time of this process, in microseconds.
double cpuMicros() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Runs on the main thread: sends the round trips one after another from the reply handler,
// then counts the burst's echoes.
class Driver : public platform::SocketIODelegate {
public:
    explicit Driver(const std::vector<std::string>& messages) : _messages(messages) {
        samples.reserve(kSequential);
    }

    void startSequential(platform::SocketIOClient& client) {
        _started = std::chrono::steady_clock::now();
        client.emit("echo", _messages[0]);
    }

    void onConnect(platform::SocketIOClient&) override { connected = true; }
    void onMessage(platform::SocketIOClient& client, const std::string& reply) override {
        const auto now = std::chrono::steady_clock::now();
        if (sequentialReceived < kSequential + kWarmup) {
            wrong += !isEcho(reply, sequentialReceived);
            if (sequentialReceived >= kWarmup) {
                samples.push_back(
                    std::chrono::duration<double, std::micro>(now - _started).count());
            }
            if (++sequentialReceived == kWarmup) {
                cpuAtWarmup = cpuMicros();
            }
            if (sequentialReceived < kSequential + kWarmup) {
                _started = std::chrono::steady_clock::now();
                client.emit("echo", _messages[sequentialReceived]);
            }
            return;
        }
        wrong += !isEcho(reply, burstReceived);
        ++burstReceived;
    }
    void onError(platform::SocketIOClient&, const std::string& error) override {
        std::fprintf(stderr, "socket.io error: %s\n", error.c_str());
        ++errors;
    }

    bool connected = false;
    int sequentialReceived = 0;
    int burstReceived = 0;
    long wrong = 0;
    long errors = 0;
    double cpuAtWarmup = 0;
    std::vector<double> samples;

private:
    const std::vector<std::string>& _messages;
    std::chrono::steady_clock::time_point _started;
};

Result runOurs() {
    std::vector<std::string> messages;
    for (int i = 0; i < std::max(kSequential + kWarmup, kBurst); ++i) {
        messages.push_back(message(i));
    }
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    platform::NetworkLoop wait;
    engine::FrameLoop loop(*director, wait);
    Driver driver(messages);
    auto client = platform::BeastSocketIOClient::connect(serverUrl(), &driver, wait);
    // Steps the director's loop, as the program's main thread does, until the condition holds.
    auto runUntil = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            loop.step(director->getClockTime() + 1.0);
        }
        return true;
    };
    Result result;
    if (runUntil([&] { return driver.connected; })) {
        driver.startSequential(*client);
        const bool sequential =
            runUntil([&] { return driver.sequentialReceived == kSequential + kWarmup; });
        const double cpuSequential = cpuMicros() - driver.cpuAtWarmup;
        const double cpuBurstStart = cpuMicros();
        const auto started = std::chrono::steady_clock::now();
        long refused = 0;
        for (int i = 0; sequential && i < kBurst; ++i) {
            refused += !client->emit("echo", messages[i]);
        }
        driver.wrong += refused;
        if (sequential && runUntil([&] {
                return driver.burstReceived == kBurst && client->waitingForAcknowledgement() == 0;
            })) {
            result.burstSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            result.cpuBurstUs = (cpuMicros() - cpuBurstStart) / kBurst;
            result.cpuSequentialUs = cpuSequential / kSequential;
            std::sort(driver.samples.begin(), driver.samples.end());
            result.p50Us = percentile(driver.samples, 0.5);
            result.p99Us = percentile(driver.samples, 0.99);
            result.valid = driver.wrong == 0 && driver.errors == 0;
        }
    }
    if (!result.valid) {
        std::fprintf(stderr,
                     "our client: %d of %d round trips and %d of %d burst echoes came back, "
                     "%ld differ from the messages sent or were refused, %llu emits wait for "
                     "acknowledgement, %ld errors\n",
                     std::max(0, driver.sequentialReceived - kWarmup), kSequential,
                     driver.burstReceived, kBurst, driver.wrong,
                     static_cast<unsigned long long>(client->waitingForAcknowledgement()),
                     driver.errors);
    }
    client.reset();
    director->reset();
    return result;
}

Result runReference(int sequential = kSequential, int burst = kBurst) {
    const std::string command = "node " + std::string(BRENVIA_SOURCE_DIR) +
                                "/bench/socketio_echo/js_client.js " + serverUrl() + " " +
                                std::to_string(sequential) + " " + std::to_string(burst);
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    if (pclose(pipe) != 0) {
        return result;
    }
    rapidjson::Document document;
    document.Parse(output.c_str());
    if (!document.IsObject()) {
        return result;
    }
    for (const char* key :
         {"p50_us", "p99_us", "burst_seconds", "cpu_sequential_us", "cpu_burst_us"}) {
        if (!document.HasMember(key) || !document[key].IsNumber()) {
            return result;
        }
    }
    result.p50Us = document["p50_us"].GetDouble();
    result.p99Us = document["p99_us"].GetDouble();
    result.burstSeconds = document["burst_seconds"].GetDouble();
    result.cpuSequentialUs = document["cpu_sequential_us"].GetDouble() / sequential;
    result.cpuBurstUs = document["cpu_burst_us"].GetDouble() / burst;
    result.valid = true;
    return result;
}

// Each client runs this many times, interleaved, and the median of each figure counts: the
// shared server's pace drifts between runs.
constexpr int kRounds = 3;

Result median(std::vector<Result> runs) {
    Result middle;
    middle.valid = std::all_of(runs.begin(), runs.end(), [](const Result& r) { return r.valid; });
    auto pick = [&](double Result::*field) {
        std::vector<double> values;
        for (const Result& run : runs) {
            values.push_back(run.*field);
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    middle.p50Us = pick(&Result::p50Us);
    middle.p99Us = pick(&Result::p99Us);
    middle.burstSeconds = pick(&Result::burstSeconds);
    middle.cpuSequentialUs = pick(&Result::cpuSequentialUs);
    middle.cpuBurstUs = pick(&Result::cpuBurstUs);
    return middle;
}

void measureAll() {
    std::vector<Result> js, game;
    for (int round = 0; round < kRounds; ++round) {
        js.push_back(runReference());
        game.push_back(runOurs());
    }
    reference = median(js);
    ours = median(game);
}

void report(benchmark::State& state, const Result& result) {
    for (auto _ : state) {
        state.SetIterationTime(result.burstSeconds);
    }
    state.counters["p50_us"] = result.p50Us;
    state.counters["p99_us"] = result.p99Us;
    state.counters["burst_msgs_per_s"] = kBurst / result.burstSeconds;
    state.counters["cpu_us_per_round_trip"] = result.cpuSequentialUs;
    state.counters["cpu_us_per_burst_msg"] = result.cpuBurstUs;
}

// The official client; the time shown is the burst's.
void BM_SocketIOEcho_JavaScript(benchmark::State& state) {
    report(state, reference);
}
// Ours on the NetworkLoop that the director's FrameLoop sleeps in.
void BM_SocketIOEcho_Ours(benchmark::State& state) {
    report(state, ours);
}

// Ours over the JavaScript client's, and the goal of each.
struct Goal {
    const char* name;
    double value;
    double limit;
    bool atMost;
};

std::vector<Goal> goals() {
    return {{"p50_ratio", ours.p50Us / reference.p50Us, 0.6, true},
            {"p99_ratio", ours.p99Us / reference.p99Us, 0.6, true},
            {"burst_throughput_ratio", reference.burstSeconds / ours.burstSeconds, 1.2, false},
            {"cpu_round_trip_ratio", ours.cpuSequentialUs / reference.cpuSequentialUs, 0.5, true},
            {"cpu_burst_ratio", ours.cpuBurstUs / reference.cpuBurstUs, 0.5, true}};
}

void BM_SocketIOEcho_Ratios(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(1);
    }
    for (const Goal& goal : goals()) {
        state.counters[goal.name] = goal.value;
    }
}

// Prints each goal's verdict; false when one is missed.
bool checkGoals() {
    bool met = true;
    for (const Goal& goal : goals()) {
        const bool ok = goal.atMost ? goal.value <= goal.limit : goal.value >= goal.limit;
        met = met && ok;
        std::printf("goal  %-24s %.3f  %s %.2f: %s\n", goal.name, goal.value,
                    goal.atMost ? "at most" : "at least", goal.limit, ok ? "ok" : "FAILED");
    }
    return met;
}

BENCHMARK(BM_SocketIOEcho_JavaScript)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketIOEcho_Ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketIOEcho_Ratios)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    const bool reportOnly = takeReportOnly(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Long heartbeats: the runs measure messages, not pings.
    if (!server.start("socketio_server.js", {"0", "25000", "20000"})) {
        std::fprintf(stderr, "cannot start the socket.io server: %s\n", server.error().c_str());
        return 1;
    }
    // Warm the server's JIT so that no client pays for it.
    if (!runReference(5000, 20000).valid) {
        std::fprintf(stderr, "the JavaScript client did not run (npm ci in tests/interop?)\n");
        return 1;
    }
    measureAll();
    if (!reference.valid || !ours.valid) {
        std::fprintf(stderr,
                     "check failed: an echo did not come back as sent (JavaScript %s, ours %s)\n",
                     reference.valid ? "ok" : "failed", ours.valid ? "ok" : "failed");
        server.stop();
        return 1;
    }
    std::printf("check passed: every echo of both clients came back as sent, in order\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.stop();
    if (!checkGoals()) {
        if (reportOnly) {
            std::printf("a goal was missed (--report-only: not failing)\n");
            return 0;
        }
        return 1;
    }
    return 0;
}

// Echo round trips and a burst through one socket.io server: our client, then the official
// JavaScript client, then their ratios. Every echo must come back as the message sent, in
// order; otherwise the program says which did not and exits 1 before printing any figure.
#include "interop/support/MainQueue.h"
#include "interop/support/NodeProcess.h"
#include "platform/net/socketio/BeastSocketIOClient.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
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
    bool valid = false;
};

interop::NodeProcess server;
Result ours;
Result oursInline;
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

class Counter : public platform::SocketIODelegate {
public:
    void onConnect(platform::SocketIOClient&) override { connected = true; }
    void onMessage(platform::SocketIOClient&, const std::string& reply) override {
        // The sequential messages go out first, then the burst from message 0 again.
        const long i =
            received < kSequential + kWarmup ? received : received - kSequential - kWarmup;
        wrong += !isEcho(reply, static_cast<int>(i));
        ++received;
    }
    void onError(platform::SocketIOClient&, const std::string& error) override {
        std::fprintf(stderr, "socket.io error: %s\n", error.c_str());
    }
    bool connected = false;
    long received = 0;
    long wrong = 0;
};

Result runOurs() {
    interop::MainQueue queue;
    Counter counter;
    auto client = platform::BeastSocketIOClient::connect(serverUrl(), &counter, queue.poster());
    Result result;
    if (!queue.runUntil([&] { return counter.connected; })) {
        return result;
    }
    std::vector<std::string> messages;
    for (int i = 0; i < std::max(kSequential + kWarmup, kBurst); ++i) {
        messages.push_back(message(i));
    }

    std::vector<double> samples;
    samples.reserve(kSequential);
    for (int i = 0; i < kSequential + kWarmup; ++i) {
        const long before = counter.received;
        const auto started = std::chrono::steady_clock::now();
        client->emit("echo", messages[i]);
        if (!queue.runUntil([&] { return counter.received > before; })) {
            return result;
        }
        const std::chrono::duration<double, std::micro> elapsed =
            std::chrono::steady_clock::now() - started;
        if (i >= kWarmup) {
            samples.push_back(elapsed.count());
        }
    }
    std::sort(samples.begin(), samples.end());
    result.p50Us = percentile(samples, 0.5);
    result.p99Us = percentile(samples, 0.99);

    const long before = counter.received;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kBurst; ++i) {
        client->emit("echo", messages[i]);
    }
    if (!queue.runUntil([&] { return counter.received - before >= kBurst; },
                        std::chrono::seconds(120))) {
        return result;
    }
    result.burstSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.valid = counter.wrong == 0;
    if (!result.valid) {
        std::fprintf(stderr, "our client: %ld echoes differ from the messages sent\n",
                     counter.wrong);
    }
    return result;
}

// The same runs with an executor that calls handlers at once on the client's worker thread,
// as the JavaScript client calls them on its event loop: each reply's handler emits the next.
class InlineDriver : public platform::SocketIODelegate {
public:
    void onConnect(platform::SocketIOClient&) override {
        signal([this] { connected = true; });
    }
    void onMessage(platform::SocketIOClient& client, const std::string& reply) override {
        const auto now = std::chrono::steady_clock::now();
        wrong += !isEcho(reply, sequentialLeft > 0 ? sequentialLeft : kBurst - burstLeft);
        if (sequentialLeft > 0) {
            if (sequentialLeft <= kSequential) {
                samples.push_back(std::chrono::duration<double, std::micro>(now - started).count());
            }
            if (--sequentialLeft > 0) {
                started = std::chrono::steady_clock::now();
                client.emit("echo", (*messages)[sequentialLeft]);
            } else {
                signal([this] { sequentialDone = true; });
            }
        } else if (--burstLeft == 0) {
            signal([this] { burstDone = true; });
        }
    }

    template <class Change> void signal(Change change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        wake.notify_all();
    }

    template <class Condition> bool wait(Condition condition) {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, std::chrono::seconds(120), condition);
    }

    const std::vector<std::string>* messages = nullptr;
    std::vector<double> samples;
    std::chrono::steady_clock::time_point started;
    int sequentialLeft = kSequential + kWarmup;
    int burstLeft = kBurst;
    std::mutex mutex;
    std::condition_variable wake;
    bool connected = false;
    bool sequentialDone = false;
    bool burstDone = false;
    long wrong = 0;
};

Result runOursInline() {
    std::vector<std::string> messages;
    for (int i = 0; i <= std::max(kSequential + kWarmup, kBurst); ++i) {
        messages.push_back(message(i));
    }
    InlineDriver driver;
    driver.messages = &messages;
    driver.samples.reserve(kSequential);
    auto client = platform::BeastSocketIOClient::connect(
        serverUrl(), &driver, [](std::function<void()> task) { task(); });
    Result result;
    if (!driver.wait([&] { return driver.connected; })) {
        return result;
    }
    driver.started = std::chrono::steady_clock::now();
    client->emit("echo", messages[driver.sequentialLeft]);
    if (!driver.wait([&] { return driver.sequentialDone; })) {
        return result;
    }
    std::sort(driver.samples.begin(), driver.samples.end());
    result.p50Us = percentile(driver.samples, 0.5);
    result.p99Us = percentile(driver.samples, 0.99);

    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kBurst; ++i) {
        client->emit("echo", messages[i]);
    }
    if (!driver.wait([&] { return driver.burstDone; })) {
        return result;
    }
    result.burstSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.valid = driver.wrong == 0;
    if (!result.valid) {
        std::fprintf(stderr, "our client, inline: %ld echoes differ from the messages sent\n",
                     driver.wrong);
    }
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
    for (const char* key : {"p50_us", "p99_us", "burst_seconds"}) {
        if (!document.HasMember(key) || !document[key].IsNumber()) {
            return result;
        }
    }
    result.p50Us = document["p50_us"].GetDouble();
    result.p99Us = document["p99_us"].GetDouble();
    result.burstSeconds = document["burst_seconds"].GetDouble();
    result.valid = true;
    return result;
}

// Each client runs this many times, the three interleaved, and the median of each figure
// counts: the shared server's pace drifts between runs.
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
    return middle;
}

void measureAll() {
    std::vector<Result> js, queued, inlined;
    for (int round = 0; round < kRounds; ++round) {
        js.push_back(runReference());
        queued.push_back(runOurs());
        inlined.push_back(runOursInline());
    }
    reference = median(js);
    ours = median(queued);
    oursInline = median(inlined);
}

void report(benchmark::State& state, const Result& result, const char* who) {
    for (auto _ : state) {
        if (!result.valid) {
            state.SkipWithError((std::string(who) + " did not complete every run").c_str());
            return;
        }
        state.SetIterationTime(result.burstSeconds);
    }
    state.counters["p50_us"] = result.p50Us;
    state.counters["p99_us"] = result.p99Us;
    state.counters["burst_msgs_per_s"] = kBurst / result.burstSeconds;
}

// The official client; the time shown is the burst's.
void BM_SocketIOEcho_JavaScript(benchmark::State& state) {
    report(state, reference, "the JavaScript client");
}
// Ours, handlers through a main-thread queue pumped by another thread (as in the game).
void BM_SocketIOEcho_Ours(benchmark::State& state) {
    report(state, ours, "our client");
}
// Ours, handlers run at once on the worker thread (as the JavaScript client runs them).
void BM_SocketIOEcho_OursInline(benchmark::State& state) {
    report(state, oursInline, "our client");
}

// Ours over the JavaScript client's: goals p50 and p99 <= 0.6, burst throughput >= 1.
void ratios(benchmark::State& state, const Result& mine) {
    for (auto _ : state) {
        if (!mine.valid || !reference.valid) {
            state.SkipWithError("a run is missing");
            return;
        }
        state.SetIterationTime(1);
    }
    state.counters["p50_ratio"] = mine.p50Us / reference.p50Us;
    state.counters["p99_ratio"] = mine.p99Us / reference.p99Us;
    state.counters["burst_throughput_ratio"] = reference.burstSeconds / mine.burstSeconds;
}

void BM_SocketIOEcho_Ratios_Queue(benchmark::State& state) {
    ratios(state, ours);
}
void BM_SocketIOEcho_Ratios_Inline(benchmark::State& state) {
    ratios(state, oursInline);
}

BENCHMARK(BM_SocketIOEcho_JavaScript)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketIOEcho_Ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketIOEcho_OursInline)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketIOEcho_Ratios_Queue)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SocketIOEcho_Ratios_Inline)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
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
    if (!reference.valid || !ours.valid || !oursInline.valid) {
        std::fprintf(stderr,
                     "check failed: an echo did not come back as sent (JavaScript %s, "
                     "ours %s, ours inline %s)\n",
                     reference.valid ? "ok" : "failed", ours.valid ? "ok" : "failed",
                     oursInline.valid ? "ok" : "failed");
        server.stop();
        return 1;
    }
    std::printf("check passed: every echo of every client came back as sent, in order\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.stop();
    return 0;
}

// The decoding chain of the servers' question payloads against zlib's own one-shot inflate.
// Before measuring, the check decodes each payload both ways and compares with the input. Goal:
// at most 1.1 x raw inflate on 1 MiB; a miss exits 1 (--report-only prints it without failing).
#include "RatioReporter.h"
#include "core/Base64.h"
#include "core/Tools.h"

#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds one question as a JSON object, appending piece by piece without escaping, so the fixed
// texts must stay free of quotes and backslashes. Texts repeat every six questions, and an index
// divisible by 3 gets an image name while the others get an empty one.
std::string questionJson(int index, std::mt19937& rng) {
    static const char* kTexts[] = {
        "Siapakah presiden pertama Republik Indonesia?", "Gunung tertinggi di Pulau Jawa adalah?",
        "Candi Borobudur terletak di provinsi?",         "Berapakah hasil dari 12 dikali 12?",
        "Planet terbesar di tata surya kita adalah?",    "Ibu kota provinsi Sumatera Utara adalah?",
    };
    static const char* kAnswers[] = {"Soekarno", "Semeru",  "Jawa Tengah", "144",  "Jupiter",
                                     "Medan",    "Bandung", "Mars",        "Bali", "Hatta"};
    // Takes one draw from the shared generator per digit, 24 in all, so a question uses 120 draws:
    // one id for itself and four for its answers.
    auto id = [&rng] {
        static const char kHex[] = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < 24; ++i) {
            s += kHex[rng() % 16];
        }
        return s;
    };
    std::string q = "{\"_id\":\"" + id() + "\",\"text\":\"" + kTexts[index % 6] + "\",\"img\":\"" +
                    (index % 3 == 0 ? "soal_" + std::to_string(index) + ".png" : "") +
                    "\",\"answers\":[";
    for (int a = 0; a < 4; ++a) {
        // The steps 0, 3, 6 and 9 differ modulo 10, so the four answers are distinct: index 5
        // picks entries 5, 8, 1 and 4. The first one is marked correct.
        q += std::string(a ? "," : "") + "{\"_id\":\"" + id() + "\",\"text\":\"" +
             kAnswers[(index + a * 3) % 10] + "\",\"correct\":" + (a == 0 ? "true" : "false") + "}";
    }
    return q + "]}";
}

// Gives at least six questions, then goes on until the text reaches `minBytes`, so it may
// overshoot by part of a question. The fixed seed makes the text the same in every run.
std::string questionArray(std::size_t minBytes) {
    std::mt19937 rng(7);
    std::string json = "[";
    for (int i = 0; json.size() < minBytes || i < 6; ++i) {
        json += (i ? "," : "") + questionJson(i, rng);
        if (minBytes == 0 && i == 5) {
            break;
        }
    }
    return json + "]";
}

struct Payload {
    std::string json;
    std::string stream;
    std::string base64;
};

// Both payloads are built on the first call, whichever size is asked for, and live until the
// program ends, so the returned references stay valid.
const Payload& payload(bool large) {
    static const auto make = [](std::size_t bytes) {
        Payload p;
        p.json = questionArray(bytes);
        p.stream = Tools::getInstance()->compress_string(p.json, Z_BEST_COMPRESSION);
        p.base64 = base64_encode(reinterpret_cast<const unsigned char*>(p.stream.data()),
                                 static_cast<unsigned>(p.stream.size()));
        return p;
    };
    static const Payload small = make(0);
    static const Payload big = make(1u << 20);
    return large ? big : small;
}

// Argument 0 takes the six questions, 1 the large payload. The result string is created and
// destroyed inside the loop, so its cost counts as part of the chain.
void BM_UncompressBase64(benchmark::State& state) {
    const Payload& p = payload(state.range(0) != 0);
    for (auto _ : state) {
        std::string out = Tools::getInstance()->uncompressBase64(p.base64);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decoded JSON bytes, not base64 ones, which keeps the throughput comparable with the
    // raw inflate's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.json.size()));
    state.counters["json_bytes"] = static_cast<double>(p.json.size());
}

void BM_RawInflate(benchmark::State& state) {
    const Payload& p = payload(state.range(0) != 0);
    std::string out(p.json.size(), '\0');
    for (auto _ : state) {
        // `uncompress` reads the buffer's capacity from `size` and overwrites it with the decoded
        // length, so it is set again before each call.
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(p.stream.data()),
                       static_cast<uLong>(p.stream.size())) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.json.size()));
}

// Both run five times in turns, in a random order, and their medians are compared, so that a busy
// machine weighs on both alike.
BENCHMARK(BM_UncompressBase64)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);
// The argument and repetition count become part of the reported names, such as
// "/1/repeats:5_median"; changing them here means changing the names in main too.
BENCHMARK(BM_RawInflate)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);

// Stops at the first payload that either way fails to restore exactly.
CheckResult checkDecoding() {
    std::string detail;
    for (bool large : {false, true}) {
        const Payload& p = payload(large);
        const std::string chain = Tools::getInstance()->uncompressBase64(p.base64);
        std::string raw(p.json.size(), '\0');
        uLongf size = static_cast<uLongf>(raw.size());
        const bool inflated = uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                                         reinterpret_cast<const Bytef*>(p.stream.data()),
                                         static_cast<uLong>(p.stream.size())) == Z_OK;
        const std::string what = std::to_string(p.json.size()) + " bytes of JSON";
        if (chain != p.json || !inflated || size != p.json.size() || raw != p.json) {
            return {false, what + ": the decoded text differs from the input"};
        }
        detail += (detail.empty() ? "" : ", ") + what;
    }
    return {true, "the chain and raw inflate give back the input (" + detail + ")"};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Goes after the program name, which must stay first, and ahead of the caller's own flags.
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    return runWithRatios(
        count, args.data(),
        {{"six questions: chain / raw inflate (median)", "BM_UncompressBase64/0/repeats:5_median",
          "BM_RawInflate/0/repeats:5_median"},
         {"1 MiB: chain / raw inflate (median)", "BM_UncompressBase64/1/repeats:5_median",
          "BM_RawInflate/1/repeats:5_median", 1.1}},
        checkDecoding);
}

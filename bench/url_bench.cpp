// HTTP load of a 100 MB file from the local test server through the engine's URL loader,
// against Debian's curl tool fetching the same file in the same run (and a blocking
// libcurl transfer into memory, the raw in-process baseline); prints the ratios of times
// and the peak resident memory.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/HttpTestServer.h"
#include "BenchDownload.h"
#include "engine/url/UrlLoad.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileBytes = size_t(100) << 20;

// The served folder with its 100 MB file, and the server.
struct Setup {
    fs::path dir;
    std::unique_ptr<QuillTest::HttpTestServer> server;
    std::string url;

    Setup() {
        dir = QuillBench::MakeBenchFolder("quillbase-bench");
        QuillBench::WriteRandomFile(dir / "big.bin", kFileBytes);
        server = std::make_unique<QuillTest::HttpTestServer>(dir.string());
        url = server->Url("/big.bin");
    }
    ~Setup() {
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

using QuillBench::ResetPeak;
using QuillBench::ResidentMiB;

void BM_UrlLoad(benchmark::State& state) {
    Setup& s = Shared();
    double before = 0, peak = 0;
    for (auto _ : state) {
        before = ResidentMiB("VmRSS:");
        ResetPeak();
        auto load = VellumEngine::UrlLoad::Start(s.url);
        load->WaitUntilDone();
        peak = ResidentMiB("VmHWM:");
        if (!load->error().empty() || load->bytes()->size() != kFileBytes) {
            state.SkipWithError(("load failed: " + load->error()).c_str());
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    state.counters["peak_rss_MiB"] = peak;
    state.counters["peak_over_start_MiB"] = peak - before;
}

void BM_CurlTool(benchmark::State& state) {
    Setup& s = Shared();
    std::string out = (s.dir / "curl-out.bin").string();
    double peak = 0;
    for (auto _ : state) {
        if (!QuillBench::RunCurlTool(state, s.url, out, kFileBytes, peak)) break;
        // Removed untimed, so that its write-back does not burden the next iteration.
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    // An upper bound: Linux counts the spawning process's resident size at exec in.
    state.counters["peak_rss_MiB"] = peak;
}

// The raw in-process baseline: one blocking libcurl transfer into a reserved buffer.
void BM_CurlEasyToMemory(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        std::vector<unsigned char> body;  // fresh memory every time, as a new load gets
        body.reserve(kFileBytes);
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, s.url.c_str());
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
            auto* out = static_cast<std::vector<unsigned char>*>(user);
            auto* bytes = reinterpret_cast<const unsigned char*>(data);
            out->insert(out->end(), bytes, bytes + size * count);
            return size * count;
        });
        CURLcode code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (code != CURLE_OK || body.size() != kFileBytes) {
            state.SkipWithError("libcurl transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

BENCHMARK(BM_CurlEasyToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_UrlLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    Shared();  // file and server ready before any timing
    const std::string suffix = "/iterations:8/real_time";
    return QuillBench::RunWithRatios(argc, argv,
                                     {{"BM_UrlLoad" + suffix, "BM_CurlTool" + suffix, 0},
                                      {"BM_UrlLoad" + suffix, "BM_CurlEasyToMemory" + suffix, 0}});
}

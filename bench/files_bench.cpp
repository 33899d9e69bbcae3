// Downloads of a large file (1 GiB; QB_BENCH_DOWNLOAD_MIB changes it) from the local test
// server: FileLoader::DownloadFileAsync (URL loader, the body streamed into the temporary
// file) and FileLoader::DownloadFileWithProgress (blocking, 1024-byte chunks, script
// progress callback), against libcurl writing the same file in this process and against
// Debian's curl tool. Prints the ratios of the medians and the peak resident memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/HttpTestServer.h"
#include "BenchDownload.h"
#include "BenchRatio.h"
#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/url/UrlLoader.h"
#include "files/FileLoader.h"

#include <curl/curl.h>
#include "lua/LuaVM.h"

namespace fs = std::filesystem;

namespace {

size_t FileBytes() {
    const char* mib = std::getenv("QB_BENCH_DOWNLOAD_MIB");
    return size_t(mib && std::atoi(mib) > 0 ? std::atoi(mib) : 1024) << 20;
}
const size_t kFileBytes = FileBytes();
constexpr int kIterations = 1;
constexpr int kRepetitions = 5;  // the ratios compare medians: a repetition now and then pays for the file system

class BenchRunner : public VellumEngine::Behaviour {};

// The served 100 MiB file, the server, an engine on the real clock with a runner, and a
// VM for the callbacks (which count their calls in globals).
struct Setup {
    fs::path dir;
    std::unique_ptr<QuillTest::HttpTestServer> server;
    std::string url;
    std::unique_ptr<QuillLua::LuaVM> vm;
    VellumEngine::Behaviour* runner = nullptr;

    Setup() {
        dir = QuillBench::MakeBenchFolder("quillbase-files-bench");
        fs::create_directories(dir / "www");
        QuillBench::WriteRandomFile(dir / "www/big.bin", kFileBytes);
        server = std::make_unique<QuillTest::HttpTestServer>((dir / "www").string());
        url = server->Url("/big.bin");

        VellumEngine::Engine::Instance().Reset();
        VellumEngine::Engine::Instance().UseVirtualClock(0);
        runner = VellumEngine::GameObject::Create("BenchRunner")->AddComponent<BenchRunner>();
        vm = std::make_unique<QuillLua::LuaVM>();
        vm->DoString(R"(
            succeeded, failed, reports = 0, 0, 0
            onSuccess = function() succeeded = succeeded + 1 end
            onFailure = function(_, _, message) failed = failed + 1 lastError = message end
            onProgress = function() reports = reports + 1 end
        )");
    }
    ~Setup() {
        VellumEngine::Engine::Instance().Reset();
        vm.reset();
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    QuillLua::LuaFunction Function(const char* name) {
        lua_getglobal(vm->L(), name);
        QuillLua::LuaFunction f(vm->L(), -1);
        lua_pop(vm->L(), 1);
        return f;
    }
    double Global(const char* name) {
        lua_getglobal(vm->L(), name);
        double v = lua_tonumber(vm->L(), -1);
        lua_pop(vm->L(), 1);
        return v;
    }
    std::string Out() const { return (dir / "out.bin").string(); }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

using QuillBench::ResetPeak;
using QuillBench::ResidentMiB;

// Removed untimed, so that its write-back does not burden the next iteration.
void RemoveOutput(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    fs::remove(path);
    state.ResumeTiming();
}

// One asynchronous download, with frames run back to back (as a game without a frame-rate
// cap runs them) until the routine has reported.
void DownloadAsync(Setup& s) {
    double done = s.Global("succeeded") + s.Global("failed");
    auto loader = std::make_shared<Quillbase::FileLoader>();
    loader->DownloadFileAsync(s.runner, s.url, s.Out(), s.Function("onSuccess"), {}, s.Function("onFailure"));
    loader.reset();
    while (s.Global("succeeded") + s.Global("failed") == done) {
        VellumEngine::UrlLoader::Instance().WaitForCompletion(20);
        VellumEngine::Engine::Instance().RunFrame();
    }
}

void BM_DownloadFileAsync(benchmark::State& state) {
    Setup& s = Shared();
    double before = 0, peak = 0;
    for (auto _ : state) {
        before = ResidentMiB("VmRSS:");
        ResetPeak();
        DownloadAsync(s);
        peak = ResidentMiB("VmHWM:");
        if (s.Global("failed") > 0 || fs::file_size(s.Out()) != kFileBytes) {
            state.SkipWithError("download failed");
            break;
        }
        RemoveOutput(state, s.Out());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    state.counters["peak_rss_MiB"] = peak;
    state.counters["peak_over_start_MiB"] = peak - before;
}

void BM_DownloadFileWithProgress(benchmark::State& state) {
    Setup& s = Shared();
    double reports = 0;
    for (auto _ : state) {
        double before = s.Global("reports");
        Quillbase::FileLoader loader;
        loader.DownloadFileWithProgress(s.url, s.Out(), s.Function("onSuccess"), {}, s.Function("onFailure"),
                                        s.Function("onProgress"));
        reports = s.Global("reports") - before;
        if (s.Global("failed") > 0 || fs::file_size(s.Out()) != kFileBytes) {
            state.SkipWithError("download failed");
            break;
        }
        RemoveOutput(state, s.Out());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    state.counters["progress_reports"] = reports;
}

// The raw baseline: libcurl's easy interface writing the body into the file as it comes.
size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}
void BM_CurlEasyToFile(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        std::FILE* out = std::fopen(s.Out().c_str(), "wb");
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, s.url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, out);
        CURLcode code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        const bool closed = out && std::fclose(out) == 0;
        if (code != CURLE_OK || !closed || fs::file_size(s.Out()) != kFileBytes) {
            state.SkipWithError("libcurl download failed");
            break;
        }
        RemoveOutput(state, s.Out());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

void BM_CurlTool(benchmark::State& state) {
    Setup& s = Shared();
    std::string out = s.Out();
    double peak = 0;
    for (auto _ : state) {
        if (!QuillBench::RunCurlTool(state, s.url, out, kFileBytes, peak)) break;
        RemoveOutput(state, out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    // An upper bound: Linux counts the spawning process's resident size at exec in.
    state.counters["peak_rss_MiB"] = peak;
}

#define QB_DOWNLOAD_BENCHMARK(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations)->Repetitions(kRepetitions)
QB_DOWNLOAD_BENCHMARK(BM_CurlEasyToFile);
QB_DOWNLOAD_BENCHMARK(BM_CurlTool);
QB_DOWNLOAD_BENCHMARK(BM_DownloadFileAsync);
QB_DOWNLOAD_BENCHMARK(BM_DownloadFileWithProgress);

}  // namespace

int main(int argc, char** argv) {
    // File, server and engine ready before any timing; the first 100 MiB file written on
    // a file system costs several times what later ones do, so one is written untimed.
    DownloadAsync(Shared());
    fs::remove(Shared().Out());
    const std::string suffix = "/iterations:" + std::to_string(kIterations) + "/repeats:" + std::to_string(kRepetitions) +
                               "/real_time";
    return QuillBench::RunWithRatios(argc, argv,
                                     {{"BM_DownloadFileAsync" + suffix, "BM_CurlEasyToFile" + suffix, 1.1},
                                      {"BM_DownloadFileAsync" + suffix, "BM_CurlTool" + suffix, 0},
                                      {"BM_DownloadFileWithProgress" + suffix, "BM_CurlEasyToFile" + suffix, 2.0}});
}

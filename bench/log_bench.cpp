// The game log against a raw baseline in the same run:
//   - one accepted entry through GameLog.Info to the file (output way FILE) against
//     fprintf + fflush of a line of the same length, on one thread and on four at once;
//   - an entry dropped by the level filter, in nanoseconds.
// Prints the ratios at the end.

#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/Console.h"
#include "engine/platform/Platform.h"
#include "log/GameLog.h"

namespace fs = std::filesystem;
using Quillbase::GameLog;
using Quillbase::LogOutputWay;

namespace {
const std::string kText(60, 't');  // the entry's text; the line adds level, time and label
fs::path folder;
std::unique_ptr<GameLog> fileLog;     // output way FILE
std::unique_ptr<GameLog> silentLog;   // every level off
std::FILE* rawFile = nullptr;
std::string rawLine;                  // same length as a GameLog line, without its line end
}  // namespace

namespace Quillbase::Bench {
// The entries' caller: its label is part of every line.
void Info(GameLog& log, std::string_view text) { log.Info(text); }
}  // namespace Quillbase::Bench

namespace {

void BM_RawFprintfFflush(benchmark::State& state) {
    for (auto _ : state) {
        std::fprintf(rawFile, "%s\n", rawLine.c_str());
        std::fflush(rawFile);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(rawLine.size() + 1));
}

void BM_GameLogInfoToFile(benchmark::State& state) {
    for (auto _ : state) Quillbase::Bench::Info(*fileLog, kText);
    state.SetBytesProcessed(state.iterations() * int64_t(rawLine.size() + 1));
}

void BM_GameLogInfoDropped(benchmark::State& state) {
    for (auto _ : state) Quillbase::Bench::Info(*silentLog, kText);
}

BENCHMARK(BM_RawFprintfFflush)->UseRealTime();
BENCHMARK(BM_GameLogInfoToFile)->UseRealTime();
BENCHMARK(BM_RawFprintfFflush)->Threads(4)->UseRealTime();
BENCHMARK(BM_GameLogInfoToFile)->Threads(4)->UseRealTime();
BENCHMARK(BM_GameLogInfoDropped);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    char pattern[] = "/tmp/qb-log-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;
    VellumEngine::Platform::SetIdentity(VellumEngine::RuntimePlatform::WindowsPlayer);
    VellumEngine::Platform::SetStreamingAssetsPath((folder / "ShippedContent").string());
    VellumEngine::Console::SetDefaultSinkEnabled(false);

    fileLog = std::make_unique<GameLog>(LogOutputWay::FILE);
    silentLog = std::make_unique<GameLog>(LogOutputWay::FILE);
    silentLog->Clear();
    rawLine = "[INFO][" + Quillbase::LogWrite::FormatTime(Quillbase::LogWrite::Now()) + "][" +
              GameLog::LabelOfFunction("void Quillbase::Bench::Info(Quillbase::GameLog&, std::string_view)") + "] " + kText;
    rawFile = std::fopen((folder / "raw.log").string().c_str(), "ab");
    if (!rawFile) return 1;

    QuillBench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nline of %zu bytes + line end\n", rawLine.size());
    QuillBench::PrintFigure("GameLog.Info to file / fprintf+fflush", reporter.Time("BM_GameLogInfoToFile/real_time"),
                            reporter.Time("BM_RawFprintfFflush/real_time"), 0, "ns");
    QuillBench::PrintFigure("same, 4 threads at once", reporter.Time("BM_GameLogInfoToFile/real_time/threads:4"),
                            reporter.Time("BM_RawFprintfFflush/real_time/threads:4"), 0, "ns");
    if (double dropped = reporter.Time("BM_GameLogInfoDropped"); dropped > 0)
        std::printf("%-44s %9.1f ns\nFIGURE\tentry dropped by the level filter\t%.6g\t-\t-\t-\tok\n",
                    "entry dropped by the level filter", dropped, dropped);

    std::fclose(rawFile);
    fileLog.reset();
    silentLog.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}

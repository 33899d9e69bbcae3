// The start-up cost of the player as a whole process: a game whose Start quits at once,
// against the stand-alone LuaJIT interpreter that exits at once (the floor of starting a
// process that links LuaJIT). Each iteration's time is the CPU time (user + system) of the
// child process, as the kernel counts it, so that the figure does not depend on how busy
// the machine's other cores are. The libraries that such a run never calls are not loaded
// (see src/engine/*Library.cpp and render/GlFunctions.h): their loading would show here.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatio.h"

extern char** environ;

namespace {

// Runs the program with its output thrown away; the child's CPU seconds, or -1.
double ChildCpuSeconds(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    bool ran = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0 &&
               wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!ran) return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RunProcess(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        double cpu = ChildCpuSeconds(args);
        if (cpu < 0) {
            state.SkipWithError(("cannot run " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(cpu);
    }
}

// A content folder whose game quits in its Start.
struct QuitAtOnceGame {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "quillbase-startup-bench";
    QuitAtOnceGame() {
        std::filesystem::create_directories(root / "data/ShippedContent/gamelua");
        std::ofstream(root / "data/ShippedContent/gamelua/Game.lua")
            << "function Start(root) VellumEngine.Application.Quit(0) end\n";
    }
    ~QuitAtOnceGame() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

void BM_PlayerQuitsAtOnce(benchmark::State& state) {
    static QuitAtOnceGame game;
    RunProcess(state, {QB_PLAYER_PATH, "--data", (game.root / "data").string(), "--persistent",
                       (game.root / "persistent").string(), "--frames", "5", "--fixed-dt", "0.033"});
}

void BM_RawLuajitExits(benchmark::State& state) { RunProcess(state, {"luajit", "-e", "os.exit(0)"}); }

// Medians of five repetitions of 30 processes each.
BENCHMARK(BM_PlayerQuitsAtOnce)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30)->Repetitions(5);
BENCHMARK(BM_RawLuajitExits)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // With every library linked in and the whole script API registered at start, the player
    // took about 7.8 times the interpreter (6 ms); with the unused libraries left unloaded
    // and classes registered on first use, about 3.2 times (2.3 ms; the aim is 3 ms).
    const std::string player = "BM_PlayerQuitsAtOnce/iterations:30/repeats:5/manual_time";
    return QuillBench::RunWithRatios(
        argc, argv, {{player, "BM_RawLuajitExits/iterations:30/repeats:5/manual_time", 4.5}, {player, "", 0}});
}

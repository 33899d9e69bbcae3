#pragma once
// Helpers of the download benchmarks: resident memory, and Debian's curl tool as the
// baseline that fetches the same file.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace QuillBench {

// Resident memory of this process from /proc/self/status, in MiB (field "VmRSS:" or "VmHWM:").
inline double ResidentMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    return -1;
}

// Starts the peak (VmHWM) afresh from the current resident size.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One fetch of url into out by `curl -s -o`; on failure the state is marked and false
// returned. peak gets the child's peak resident size in MiB (an upper bound: Linux counts
// the spawning process's resident size at exec in).
inline bool RunCurlTool(benchmark::State& state, const std::string& url, const std::string& out, std::uintmax_t expectedBytes,
                        double& peak) {
    std::vector<std::string> args = {"curl", "-s", "-o", out, url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ResetPeak();  // the child's peak starts from this process's resident size: make that small
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("cannot start curl");
        return false;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peak = double(usage.ru_maxrss) / 1024.0;
    std::error_code ec;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::filesystem::file_size(out, ec) != expectedBytes) {
        state.SkipWithError("curl failed");
        return false;
    }
    return true;
}

// A fresh folder under the temporary directory, named after prefix.
inline std::filesystem::path MakeBenchFolder(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// A file of n pseudo-random bytes (the same every run), which no transfer can compress.
inline void WriteRandomFile(const std::filesystem::path& path, size_t n) {
    std::vector<char> data(n);
    std::mt19937_64 gen(42);
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
        auto v = gen();
        std::memcpy(&data[i], &v, 8);
    }
    std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

}  // namespace QuillBench

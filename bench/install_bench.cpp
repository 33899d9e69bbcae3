// The installer's two heavy paths, each against a raw baseline in the same run:
//  - UnLuaZip's unpacking of a 100 MB archive of 1000 entries, against Debian's
//    `unzip -o -q` of the same archive;
//  - a first-run installation of 2000 listed files on the emulated Android platform on the
//    virtual clock (frames per file, milliseconds per file with no frame waits), against
//    reading the same 2000 entries out of the package and writing them in one loop.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "boot/AppConst.h"
#include "boot/Util.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/platform/Platform.h"
#include "install/ArchiveUnpacker.h"
#include "install/GameManager.h"
#include "script/LuaManager.h"

namespace fs = std::filesystem;
// POSIX leaves this declaration to the program; it hands this process's environment to the spawned
// unzip.
extern char** environ;

namespace {

constexpr int kArchiveEntries = 1000;
constexpr size_t kEntryBytes = 100 * 1024;  // 1000 x 100 KiB: about 100 MB
// Also sets the frame budget of BM_AndroidFirstRun, which is ten frames per file, or 20000.
constexpr int kListedFiles = 2000;

// mkdtemp replaces the X's in place, so tmpl must be a writable buffer and holds the real folder
// name afterwards. The caller owns the folder; Archive and AndroidGame remove theirs in their
// destructors.
fs::path MakeTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quillbase-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// Text-like bytes (words from a small vocabulary) that deflate about as scripts do.
std::string Words(std::mt19937& gen, size_t size) {
    static const char* words[] = {"local ", "function ", "end\n", "return ", "self.", "value", " = ", "(", ")", ", ",
                                  "if ", " then\n", "for i = 1, ", " do\n", "nil", "true", "table.insert", "\"text\""};
    std::string out;
    // The last round can overshoot size by at most 15 bytes (a 12-character word and four digits,
    // begun one byte short), so the extra 32 spare a reallocation.
    out.reserve(size + 32);
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1), digit(0, 9999);
    while (out.size() < size) {
        out += words[pick(gen)];
        // Three of the 18 possible picks add a number, so about one word in six is followed by
        // one.
        if (pick(gen) < 3) out += std::to_string(digit(gen));
    }
    // Cut to the exact size, which the byte counts of the benchmarks rely on.
    out.resize(size);
    return out;
}

// Throws on any failure, so a benchmark never starts on a partly written archive.
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) throw std::runtime_error("cannot create " + path.string());
    for (const auto& [name, bytes] : entries) {
        // The final 0 tells libzip not to free the buffer. It is not copied either: the bytes are
        // read in zip_close, so entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("cannot add " + name);
    }
    // Compression and writing happen here, so an error such as a full disk shows up only now.
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path.string());
}

// Errors go into ec and are dropped, which suits the destructors that call this. A path that does
// not exist is not an error.
void RemoveAll(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// ---- UnLuaZip against unzip ----

struct Archive {
    // Declared before zip, whose initialiser uses it.
    fs::path dir = MakeTempDir();
    fs::path zip = dir / "lua.zip";
    Archive() {
        // A fixed seed gives the same archive in each run, so figures of different runs stay
        // comparable.
        std::mt19937 gen(7);
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < kArchiveEntries; ++i) {
            char name[64];
            // The files spread over 40 folders of 25 each: entry 41 becomes
            // lua/module01/file0041.lua.
            std::snprintf(name, sizeof name, "lua/module%02d/file%04d.lua", i % 40, i);
            entries.emplace_back(name, Words(gen, kEntryBytes));
        }
        WriteZip(zip, entries);
    }
    ~Archive() { RemoveAll(dir); }
};

// Built on the first call, which the benchmarks make before their timed loop, and removed at
// program exit. When a filter excludes both users, the archive is never made.
Archive& SharedArchive() {
    static Archive archive;
    return archive;
}

void BM_UnLuaZip(benchmark::State& state) {
    Archive& a = SharedArchive();
    const fs::path out = a.dir / "unpacked";
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration unpacks into an empty folder; removing the previous output is left out of
        // the time.
        RemoveAll(out);
        fs::create_directories(out);
        state.ResumeTiming();
        // What UnLuaZip does with the archive (the script host it starts afterwards aside).
        Quillbase::ArchiveUnpacker::Unpack(a.zip, out.string() + "/", "gamelua/GameScene.lua");
    }
    // Counts unpacked bytes, 102,400,000 per iteration, and not the compressed size of the
    // archive.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveEntries * kEntryBytes));
}

void BM_UnzipTool(benchmark::State& state) {
    Archive& a = SharedArchive();
    const fs::path out = a.dir / "unzipped";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveAll(out);
        fs::create_directories(out);
        // argv points into these strings, so args must live until the spawn, and the list must end
        // in a null pointer.
        std::vector<std::string> args = {"unzip", "-o", "-q", a.zip.string(), "-d", out.string()};
        std::vector<char*> argv;
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        state.ResumeTiming();
        pid_t pid = 0;
        int status = 0;
        // Checked left to right: there is no wait when the spawn failed, and the status is read
        // only after a successful wait. Starting the process is part of the measured time.
        if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("unzip failed (is Debian's unzip installed?)");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveEntries * kEntryBytes));
}

// ---- a first run on the emulated Android platform ----

struct AndroidGame {
    fs::path dir = MakeTempDir();
    fs::path package = dir / "game.apk";
    std::vector<std::pair<std::string, std::string>> files;  // listed, as installed
    // Builds a package laid out like an APK, with everything under assets/. The list names files
    // without that prefix, one "name|size" per line: file 27 gives
    // "lua/res/part07/f0027.lua|2900", from 27 % 20 = 7 and 500 + 6 * 400.
    AndroidGame() {
        std::mt19937 gen(11);
        std::string list;
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < kListedFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "lua/res/part%02d/f%04d.lua", i % 20, i);
            files.emplace_back(name, Words(gen, 500 + size_t(i % 7) * 400));
            entries.emplace_back(std::string("assets/") + name, files.back().second);
            list += std::string(name) + "|" + std::to_string(files.back().second.size()) + "\n";
        }
        // The list itself and the three game scripts are in the package but not in the list, so
        // they do not count among the 2000 files.
        entries.emplace_back("assets/files.txt", list);
        entries.emplace_back("assets/gamelua/Game.lua", "function Start() end\n");
        entries.emplace_back("assets/gamelua/GameScene.lua", "return {}\n");
        entries.emplace_back("assets/gamelua/GameConfig.lua", "return {}\n");
        WriteZip(package, entries);
    }
    ~AndroidGame() { RemoveAll(dir); }
};

AndroidGame& SharedGame() {
    static AndroidGame game;
    return game;
}

// Adds a GameManager to a fresh engine and runs frames until LuaManager::instance appears, which
// is taken as the end of the installation.
void BM_AndroidFirstRun(benchmark::State& state) {
    AndroidGame& g = SharedGame();
    using namespace VellumEngine;
    VellumEngine::Console::SetDefaultSinkEnabled(false);  // 2000 console lines a run
    long long frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the next iteration would find the files installed by the previous one and
        // would no longer be a first run.
        RemoveAll(g.dir / "persistent");
        Engine::Instance().Reset();
        Engine::Instance().UseVirtualClock(1.0 / 30.0);
        Platform::SetIdentity(RuntimePlatform::Android);
        // The package file itself is the data path, and the streaming assets are a jar URL
        // pointing into it.
        Platform::SetDataPath(g.package.string());
        Platform::SetStreamingAssetsPath("jar:file://" + g.package.string() + "!/assets");
        Platform::SetPersistentDataPath((g.dir / "persistent").string());
        Quillbase::Util::ResetCaches();
        state.ResumeTiming();
        // A clock of its own, because the ms_per_file counter needs the elapsed time inside the
        // benchmark function. It starts after the untimed preparation.
        const auto began = std::chrono::steady_clock::now();
        GameObject::Create("Driver")->AddComponent<Quillbase::GameManager>();
        // The wait needs LuaManager::instance to be empty on entry, or it ends without running a
        // frame. The limit of 20000 frames keeps an installation that never finishes from hanging
        // the benchmark.
        long long start = Engine::Instance().frame();
        while (!Quillbase::LuaManager::instance && Engine::Instance().frame() - start < 10 * kListedFiles) Engine::Instance().RunFrame();
        // Overwritten by each iteration, so the frame counter describes the last one, while
        // seconds adds up over all of them.
        frames = Engine::Instance().frame() - start;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (!Quillbase::LuaManager::instance) {
            state.SkipWithError("the installation did not finish");
            break;
        }
    }
    // Reached after a failed run too, so the engine is reset and the console output restored for
    // whatever runs next.
    Engine::Instance().Reset();
    VellumEngine::Console::SetDefaultSinkEnabled(true);
    // An installation that takes 4000 frames would show 2 here.
    state.counters["frames_per_file"] = double(frames) / kListedFiles;
    // The virtual clock runs frames back to back: this is the work, with no frame waits.
    state.counters["ms_per_file"] = seconds * 1e3 / double(state.iterations() * kListedFiles);
}

// The raw baseline: the same entries read out of the package and written in one loop.
void BM_RawPackageExtraction(benchmark::State& state) {
    AndroidGame& g = SharedGame();
    const fs::path out = g.dir / "raw";
    // Larger than the biggest listed file (2900 bytes), so the loop below normally gets a file in
    // one read, and the next read returns 0.
    std::vector<char> buffer(64 * 1024);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveAll(out);
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        int code = 0;
        // The package is opened anew in each iteration, inside the timed part.
        zip_t* archive = zip_open(g.package.c_str(), ZIP_RDONLY, &code);
        for (const auto& [name, bytes] : g.files) {
            fs::path target = out / name;
            // Called for each file although there are only 20 folders; for one that exists it
            // changes nothing.
            fs::create_directories(target.parent_path());
            // g.files holds the names as installed, so the assets/ prefix is added for the lookup
            // and left out of the target path.
            zip_file_t* file = zip_fopen(archive, ("assets/" + name).c_str(), 0);
            std::FILE* f = std::fopen(target.c_str(), "wb");
            for (zip_int64_t n; (n = zip_fread(file, buffer.data(), buffer.size())) > 0;) std::fwrite(buffer.data(), 1, size_t(n), f);
            std::fclose(f);
            zip_fclose(file);
        }
        // Closes the archive without writing anything back, as nothing in it was changed.
        zip_discard(archive);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    state.counters["ms_per_file"] = seconds * 1e3 / double(state.iterations() * kListedFiles);
}

}  // namespace

// The unzip tool unpacking the same package's content, as a second yardstick.
void BM_UnzipToolOnPackage(benchmark::State& state) {
    AndroidGame& g = SharedGame();
    const fs::path out = g.dir / "unzipped";
    // The single quotes keep the shell from expanding the pattern, so unzip matches it against the
    // entry names. It takes in the whole assets tree, which is the 2000 listed files plus the list
    // and three scripts.
    const std::string command = "unzip -q -o " + g.package.string() + " 'assets/*' -d " + out.string();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveAll(out);
        state.ResumeTiming();
        // The time includes starting a shell as well as unzip, and a non-zero status from either
        // ends the benchmark.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("unzip failed");
            break;
        }
    }
}

// The fixed iteration count and real time become part of the reported name, as in
// "BM_UnzipTool/iterations:5/real_time". Change them together with the names in main: a name that
// does not match reads as time 0, and its ratio is silently left out.
BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnLuaZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawPackageExtraction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AndroidFirstRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnzipToolOnPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A limit makes the program exit with 1 when exceeded: if unzip takes 400 ms, BM_UnLuaZip may take
// up to 500 ms at 1.25. The comparison with the raw extraction loop has limit 0 and is only
// reported.
int main(int argc, char** argv) {
    return QuillBench::RunWithRatios(argc, argv,
                                     {{"BM_UnLuaZip/iterations:5/real_time", "BM_UnzipTool/iterations:5/real_time", 1.25},
                                      {"BM_AndroidFirstRun/iterations:3/real_time", "BM_RawPackageExtraction/iterations:3/real_time", 0},
                                      {"BM_AndroidFirstRun/iterations:3/real_time", "BM_UnzipToolOnPackage/iterations:3/real_time", 1.3}});
}

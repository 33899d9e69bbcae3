#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Quillbase {

// What the three entry scripts of the data folder look like on disk (present, size,
// modification time), noted when the main script is run, so that a restart can wait for
// a developer to change one of them.
class EntryScriptWatch {
public:
    static constexpr const char* kEntryScripts[3] = {"gamelua/Game.lua", "gamelua/GameScene.lua",
                                                     "gamelua/GameConfig.lua"};

    // Util::DataPath() + each entry script.
    static std::vector<std::string> Paths();
    // Notes the scripts as they are now.
    static void NoteLoaded();
    // True when one of them differs from what NoteLoaded saw (appeared, vanished, changed).
    static bool ChangedSinceLoaded();

private:
    struct Stamp {
        bool exists = false;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified{};
        bool operator==(const Stamp&) const = default;
    };
    static std::vector<Stamp> Look();
    static std::vector<Stamp>& loaded();
};

}  // namespace Quillbase

/*
 * Detects edits to the entry scripts by comparing fresh file stamps with those stored by
 * NoteLoaded.
 */
#include "script/EntryScriptWatch.h"

#include "boot/Util.h"

namespace Quillbase {

namespace fs = std::filesystem;

std::vector<std::string> EntryScriptWatch::Paths() {
    std::vector<std::string> paths;
    for (const char* name : kEntryScripts) paths.push_back(Util::DataPath() + name);
    return paths;
}

std::vector<EntryScriptWatch::Stamp> EntryScriptWatch::Look() {
    std::vector<Stamp> stamps;
    for (const std::string& path : Paths()) {
        Stamp stamp;
        std::error_code ec;
        // The error_code overloads keep file errors from throwing; a missing file keeps the
        // default stamp.
        if (fs::is_regular_file(path, ec)) {
            stamp.exists = true;
            stamp.size = fs::file_size(path, ec);
            stamp.modified = fs::last_write_time(path, ec);
        }
        stamps.push_back(stamp);
    }
    return stamps;
}

std::vector<EntryScriptWatch::Stamp>& EntryScriptWatch::loaded() {
    static std::vector<Stamp> stamps;
    return stamps;
}

void EntryScriptWatch::NoteLoaded() { loaded() = Look(); }

// Before the first NoteLoaded the stored list is empty, so it differs from three stamps and gives
// true.
bool EntryScriptWatch::ChangedSinceLoaded() { return Look() != loaded(); }

}  // namespace Quillbase

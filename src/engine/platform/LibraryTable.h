#pragma once
// The function table of a C library that the shell opens on its first use rather than links
// in (libcurl, libzip, libcrypto, FreeType, SDL2): each library's file lists the functions
// it calls, keeps a table of them and forwards calls under the library's own names.
#include <atomic>
#include <initializer_list>
#include <string>

#include "engine/Console.h"
#include "engine/platform/SharedLibrary.h"

// In a table: one pointer per listed function, typed by the library's own declaration.
#define QB_LIBRARY_FIELD(name) decltype(&::name) name = nullptr;
// In a fill function (SharedLibrary& library, Table& table): `return true QB_...(QB_LIBRARY_RESOLVE);`
#define QB_LIBRARY_RESOLVE(name) &&library.Resolve(table.name, #name)

namespace VellumEngine {

// What every table has besides its functions.
struct LibraryTable {
    bool available = false;  // the library opened and every function resolved
    std::string error;       // else why not: "<what> could not be opened: <reason>"
    SharedLibrary* library = nullptr;  // kept open for the life of the process, like the table
};

// Whether the library of Table has been opened, or tried (for start-up checks and tests).
template <class Table>
std::atomic<bool>& LibraryOpened() {
    static std::atomic<bool> opened{false};
    return opened;
}

// Opens the library of Table once per process (from any thread) and keeps it, and the
// table, for the life of the process: threads may call into it until exit. fill resolves
// the functions. A failure is said once on the console, unless the caller reports it.
template <class Table>
const Table& OpenLibraryOnce(const char* what, std::initializer_list<const char*> names,
                             bool (*fill)(SharedLibrary&, Table&), bool sayFailure = true) {
    static const Table* table = [&] {
        auto* t = new Table;
        auto* library = t->library = new SharedLibrary(names);
        t->available = library->loaded() && fill(*library, *t);
        if (!t->available) {
            t->error = std::string(what) + " could not be opened: " + library->error();
            if (sayFailure) Console::Write(LogType::Error, t->error);
        }
        LibraryOpened<Table>() = true;
        return t;
    }();
    return *table;
}

}  // namespace VellumEngine

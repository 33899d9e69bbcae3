#include <windows.h>

#include "engine/platform/SharedLibrary.h"

namespace VellumEngine {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::string file = NameToOpen(name);
        if ((handle_ = reinterpret_cast<void*>(::LoadLibraryA(file.c_str())))) return;
        if (error_.empty()) error_ = "cannot load " + file + " (error " + std::to_string(::GetLastError()) + ")";
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_) ::FreeLibrary(reinterpret_cast<HMODULE>(handle_));
}

void* SharedLibrary::Symbol(const char* name) {
    if (!handle_) return nullptr;
    void* address = reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
    if (!address) error_ = std::string("missing symbol ") + name;
    return address;
}

// Windows keeps a module that another one loaded as long as that one holds it, and no leak
// checker of ours runs there: nothing to do.
void SharedLibrary::KeepLoadedLibraries() {}

}  // namespace VellumEngine

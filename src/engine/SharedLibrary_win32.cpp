#include <windows.h>

#include "engine/SharedLibrary.h"

namespace VellumEngine {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if ((handle_ = reinterpret_cast<void*>(::LoadLibraryA(name)))) return;
        error_ = std::string("cannot load ") + name + " (error " + std::to_string(::GetLastError()) + ")";
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_) ::FreeLibrary(reinterpret_cast<HMODULE>(handle_));
}

void* SharedLibrary::Symbol(const char* name) {
    if (!handle_) return nullptr;
    // Returned as a plain address, which Resolve casts to the function's real type.
    void* address = reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
    if (!address) error_ = std::string("missing symbol ") + name;
    return address;
}

}  // namespace VellumEngine

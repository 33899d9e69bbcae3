/*
 * Implements opening, symbol lookup and closing with the dl functions.
 */
#include <dlfcn.h>

#include "engine/SharedLibrary.h"

namespace VellumEngine {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // RTLD_NOW makes unresolved functions fail here rather than at a later call.
        if ((handle_ = ::dlopen(NameToOpen(name).c_str(), RTLD_NOW | RTLD_LOCAL))) return;
        // Reading dlerror also clears it; only the first message is kept.
        const char* why = ::dlerror();
        if (error_.empty() && why) error_ = why;
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_) ::dlclose(handle_);
}

void* SharedLibrary::Symbol(const char* name) {
    if (!handle_) return nullptr;
    void* address = ::dlsym(handle_, name);
    if (!address) error_ = std::string("missing symbol ") + name;
    return address;
}

}  // namespace VellumEngine

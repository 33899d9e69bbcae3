#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#include "engine/platform/SharedLibrary.h"

namespace VellumEngine {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if ((handle_ = ::dlopen(NameToOpen(name).c_str(), RTLD_NOW | RTLD_LOCAL))) return;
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

void SharedLibrary::KeepLoadedLibraries() {
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // A handle of a library that is loaded already, never closed, marked never to be unloaded.
    for (const std::string& name : names) ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace VellumEngine

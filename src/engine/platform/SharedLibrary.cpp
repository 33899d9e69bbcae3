#include "engine/platform/SharedLibrary.h"

#include <mutex>
#include <utility>
#include <vector>

namespace VellumEngine {

namespace {
std::mutex substitutesMutex;
std::vector<std::pair<std::string, std::string>> substitutes;  // prefix, stand-in
}  // namespace

void SharedLibrary::Substitute(std::string_view prefix, std::string standIn) {
    std::lock_guard lock(substitutesMutex);
    substitutes.emplace_back(prefix, std::move(standIn));
}

std::string SharedLibrary::NameToOpen(const char* name) {
    std::lock_guard lock(substitutesMutex);
    std::string_view n(name);
    for (const auto& [prefix, standIn] : substitutes)
        if (n.substr(0, prefix.size()) == prefix) return standIn;
    return name;
}

}  // namespace VellumEngine

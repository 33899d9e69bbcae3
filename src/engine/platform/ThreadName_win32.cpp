#include <windows.h>

#include <string>

#include "engine/platform/ThreadName.h"

namespace VellumEngine {

// SetThreadDescription exists from Windows 10 1607 on: looked up, not linked.
void ThreadName::SetCurrent(const char* name) {
    using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    auto describe = reinterpret_cast<Describe>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!describe) return;
    std::wstring wide(name, name + std::char_traits<char>::length(name));
    describe(GetCurrentThread(), wide.c_str());
}

}  // namespace VellumEngine

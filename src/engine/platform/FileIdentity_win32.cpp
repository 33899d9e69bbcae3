#include <windows.h>

#include <filesystem>
#include <system_error>

#include "engine/platform/FileIdentity.h"

namespace VellumEngine {

std::optional<FileIdentity> FileIdentity::Of(const std::string& path, std::string& error) {
    std::filesystem::path native(std::u8string(path.begin(), path.end()));
    // FILE_FLAG_BACKUP_SEMANTICS lets the handle open a folder too.
    HANDLE h = CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = std::system_category().message(int(GetLastError()));
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    DWORD failure = GetLastError();
    CloseHandle(h);
    if (!ok) {
        error = std::system_category().message(int(failure));
        return std::nullopt;
    }
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // 100 ns ticks since 1601.
    std::uint64_t ticks = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    id.mtimeNs = std::int64_t(ticks) * 100;
    id.isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return id;
}

}  // namespace VellumEngine

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/platform/FileIdentity.h"

namespace VellumEngine {

std::optional<FileIdentity> FileIdentity::Of(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    FileIdentity id;
    id.device = std::uint64_t(st.st_dev);
    id.file = std::uint64_t(st.st_ino);
    id.size = std::uint64_t(st.st_size);
    id.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.isFolder = S_ISDIR(st.st_mode);
    return id;
}

}  // namespace VellumEngine

/*
 * Wraps std::filesystem and stream calls so that a failed change or read throws with the path in
 * its message, while the plain questions about a path answer false on an error. Copy writes to the
 * temporary name that StagedFile defines and then renames, so the target is replaced in one step.
 * No state is kept between calls.
 */
#include "install/InstallFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "install/StagedFile.h"

namespace fs = std::filesystem;

namespace Quillbase {

namespace {
// Works on the text of the path, so it also serves files that do not exist:
// "data/./lua/../files.txt" becomes "data/files.txt" below the current folder.
fs::path Normal(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal();
}
}  // namespace

// With both files present the disk decides, which also recognises one file reached through a link.
bool InstallFiles::SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return Normal(a) == Normal(b);
}

bool InstallFiles::Copy(const std::string& source, const std::string& target) {
    if (SameFile(source, target)) return false;
    const std::string temporary = StagedFile::TemporaryNameOf(target);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) throw std::runtime_error("cannot copy " + source + ": no such file");
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temporary, target, ec);
    if (ec) {
        // A separate code for the cleanup, so that ec still holds the copy or rename error for the
        // message.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error("cannot copy " + source + " to " + target + ": " + ec.message());
    }
    return true;
}

std::string InstallFiles::ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // Opening a folder as a stream can succeed on POSIX systems, hence the separate test.
    if (!in || fs::is_directory(path, ec)) throw std::runtime_error("cannot read " + path + ": no such file");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

void InstallFiles::RemoveIfExists(const std::string& path) {
    std::error_code ec;
    // A missing file is no error here: remove returns false and leaves ec clear.
    fs::remove(path, ec);
    if (ec) throw std::runtime_error("cannot delete " + path + ": " + ec.message());
}

void InstallFiles::CreateFolder(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    fs::create_directories(folder, ec);
    // Success is believed only once a folder is really there.
    if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw std::runtime_error("cannot create the folder " + path + ": " + ec.message());
}

void InstallFiles::CreateFolderFor(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    // A bare name such as "files.txt" has no parent, and nothing is created.
    if (!parent.empty()) CreateFolder(parent.string());
}

bool InstallFiles::IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool InstallFiles::IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace Quillbase

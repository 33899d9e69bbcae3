/*
 * Packs a content folder into a zip laid out like an Android application package, and clears away
 * half-written archives. Pack first lists and sorts the files, then queues them with libzip, which
 * reads their contents and writes the archive inside zip_close, so the source folder must stay
 * untouched until then. Once the archive is open, failures go through one lambda that discards it.
 * RemoveStalePacking is independent of Pack and recognises leftovers by name and age alone.
 */
#include "app/ContentPackage.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace Quillbase {

namespace {
// Returns the exception instead of throwing it, so that the throw stays visible at the call site.
std::runtime_error PackError(const std::string& package, const std::string& why) {
    return std::runtime_error("cannot make the package " + package + ": " + why);
}
}  // namespace

int ContentPackage::RemoveStalePacking(const std::string& packageFolder) {
    int removed = 0;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    // A folder that is missing or cannot be read sets ec, the loop ends, and the count so far is
    // returned.
    for (fs::directory_iterator it(packageFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For "game.apk.a1B2c3" the last dot is at 8 and the length is 15, so the tail is 7 long
        // and "game.apk" stands before it. The finished "game.apk" has a tail of 4 and is kept.
        const size_t dot = name.rfind('.');
        // libzip's temporary name: the package's name, a dot and six random characters.
        if (dot == std::string::npos || name.size() - dot != 7 || !std::string_view(name).substr(0, dot).ends_with(".apk"))
            continue;
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        auto modified = it->last_write_time(fileError);
        // A file whose time cannot be read is kept, as its age is unknown.
        if (fileError || now - modified < std::chrono::seconds(kStaleAfterSeconds)) continue;
        if (fs::remove(it->path(), fileError)) ++removed;
    }
    return removed;
}

void ContentPackage::Pack(const std::string& shippedContent, const std::string& package) {
    std::error_code ec;
    if (!fs::is_directory(shippedContent, ec)) throw PackError(package, shippedContent + " is not a folder");
    std::vector<std::string> files;
    // Without the symlink option, linked folders would be listed but not entered.
    for (auto it = fs::recursive_directory_iterator(shippedContent, fs::directory_options::follow_directory_symlink, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), shippedContent).generic_string());
    if (ec) throw PackError(package, "cannot list " + shippedContent + ": " + ec.message());
    // Directory order is unspecified; sorting gives the same entry order for the same set of
    // files.
    std::sort(files.begin(), files.end());

    // The result is not examined: a bare file name has no parent to make, and a folder that cannot
    // be made surfaces later as a libzip error.
    fs::create_directories(fs::path(package).parent_path(), ec);
    int code = 0;
    // libzip writes the archive under a temporary name and renames it on zip_close.
    zip_t* archive = zip_open(package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw PackError(package, why);
    }
    // The reason is already copied into a string when this runs, so zip_strerror's text outlives
    // the discard.
    auto fail = [&](const std::string& why) {
        zip_discard(archive);
        return PackError(package, why);
    };
    for (const std::string& name : files) {
        const std::string path = shippedContent + "/" + name;
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
        if (!source) throw fail("cannot read " + path + ": " + zip_strerror(archive));
        zip_int64_t index = zip_file_add(archive, ("assets/" + name).c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // libzip takes over the source only when the add succeeds; after a failure it still
            // belongs to the caller.
            zip_source_free(source);
            throw fail("cannot add " + name + ": " + zip_strerror(archive));
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) != 0) throw fail(zip_strerror(archive));
}

}  // namespace Quillbase

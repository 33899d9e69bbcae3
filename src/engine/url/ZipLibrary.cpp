// The libzip functions the shell calls, forwarded to the library opened on first use.
#include "engine/url/ZipLibrary.h"

#include <zip.h>

#include "engine/platform/LibraryTable.h"

#define QB_ZIP_FUNCTIONS(X)                                                                                          \
    X(zip_close) X(zip_discard) X(zip_error_fini) X(zip_error_init_with_code) X(zip_error_strerror) X(zip_fclose)   \
    X(zip_file_add) X(zip_file_strerror) X(zip_fopen_index) X(zip_fread) X(zip_get_name) X(zip_get_num_entries)     \
    X(zip_name_locate) X(zip_open) X(zip_set_file_compression) X(zip_source_file) X(zip_source_free)                \
    X(zip_stat_index) X(zip_strerror)

namespace {

struct ZipApi : VellumEngine::LibraryTable {
    QB_ZIP_FUNCTIONS(QB_LIBRARY_FIELD)
};

bool Fill(VellumEngine::SharedLibrary& library, ZipApi& table) {
    return true QB_ZIP_FUNCTIONS(QB_LIBRARY_RESOLVE);
}

// Opened once (the loader thread and the main thread both read zip files), kept for the
// life of the process.
const ZipApi& Api() {
    return VellumEngine::OpenLibraryOnce<ZipApi>("the zip library libzip",
                                                 {"libzip.so.4", "libzip.so", "libzip.dll", "zip.dll"}, Fill);
}

}  // namespace

namespace VellumEngine::ZipLibrary {
bool Available() { return Api().available; }
std::string LoadError() { return Api().error; }
bool Opened() { return VellumEngine::LibraryOpened<ZipApi>(); }
}  // namespace VellumEngine::ZipLibrary

// Without the library no archive opens; each call answers as libzip does for a failure, and
// the error texts carry the reason.
zip_t* zip_open(const char* path, int flags, int* error) {
    if (Api().available) return Api().zip_open(path, flags, error);
    if (error) *error = ZIP_ER_OPNOTSUPP;
    return nullptr;
}
int zip_close(zip_t* archive) { return Api().available ? Api().zip_close(archive) : -1; }
void zip_discard(zip_t* archive) {
    if (Api().available) Api().zip_discard(archive);
}
void zip_error_init_with_code(zip_error_t* error, int code) {
    if (Api().available) return Api().zip_error_init_with_code(error, code);
    *error = zip_error_t{code, 0, nullptr};
}
void zip_error_fini(zip_error_t* error) {
    if (Api().available) Api().zip_error_fini(error);
}
const char* zip_error_strerror(zip_error_t* error) {
    return Api().available ? Api().zip_error_strerror(error) : Api().error.c_str();
}
const char* zip_strerror(zip_t* archive) { return Api().available ? Api().zip_strerror(archive) : Api().error.c_str(); }
const char* zip_file_strerror(zip_file_t* file) {
    return Api().available ? Api().zip_file_strerror(file) : Api().error.c_str();
}
zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
    return Api().available ? Api().zip_get_num_entries(archive, flags) : -1;
}
const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    return Api().available ? Api().zip_get_name(archive, index, flags) : nullptr;
}
zip_int64_t zip_name_locate(zip_t* archive, const char* name, zip_flags_t flags) {
    return Api().available ? Api().zip_name_locate(archive, name, flags) : -1;
}
int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
    return Api().available ? Api().zip_stat_index(archive, index, flags, stat) : -1;
}
zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    return Api().available ? Api().zip_fopen_index(archive, index, flags) : nullptr;
}
zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t size) {
    return Api().available ? Api().zip_fread(file, buffer, size) : -1;
}
int zip_fclose(zip_file_t* file) { return Api().available ? Api().zip_fclose(file) : ZIP_ER_INTERNAL; }
zip_source_t* zip_source_file(zip_t* archive, const char* path, zip_uint64_t start, zip_int64_t length) {
    return Api().available ? Api().zip_source_file(archive, path, start, length) : nullptr;
}
void zip_source_free(zip_source_t* source) {
    if (Api().available) Api().zip_source_free(source);
}
zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags) {
    return Api().available ? Api().zip_file_add(archive, name, source, flags) : -1;
}
int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method, zip_uint32_t flags) {
    return Api().available ? Api().zip_set_file_compression(archive, index, method, flags) : -1;
}

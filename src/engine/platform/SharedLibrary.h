#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace VellumEngine {

// A shared library opened at run time, for dependencies that most runs never need and
// that cost start-up time when linked in. Closed when the object goes.
class SharedLibrary {
public:
    // Opens the first of the names that loads; error() says why the first name did not
    // when none did.
    explicit SharedLibrary(std::initializer_list<const char*> names);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    // The address of a symbol, or null (and error() names it).
    void* Symbol(const char* name);
    // Sets function to the symbol of that name, cast to its type; false when it is missing.
    template <class F>
    bool Resolve(F& function, const char* name) {
        function = reinterpret_cast<F>(Symbol(name));
        return function != nullptr;
    }

    // Every library loaded into the process by now stays loaded until the process ends, also
    // one that another library opened and would close again (a GL driver that SDL's video
    // shutdown unloads): what it allocated stays attributable to it, as leak checkers need.
    static void KeepLoadedLibraries();

    // From now on every name that begins with prefix opens standIn instead, for the rest of
    // the process: lets a test run the path of a library that is not installed (a stand-in
    // that does not exist). Call before that library is first opened.
    static void Substitute(std::string_view prefix, std::string standIn);

private:
    // The name to open for this one: itself, or its stand-in.
    static std::string NameToOpen(const char* name);
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace VellumEngine

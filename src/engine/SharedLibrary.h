#pragma once
#include <string>

namespace VellumEngine {

// A shared library opened at run time, for dependencies that most runs never need and
// that cost start-up time when linked in. Closed when the object goes.
class SharedLibrary {
public:
    // Opens the first of the names that loads; error() says why none did.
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

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace VellumEngine

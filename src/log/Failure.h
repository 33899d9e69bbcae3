#pragma once
#include <exception>
#include <string>

namespace Quillbase {

// A failure as the game log records it: what went wrong and where.
struct Failure {
    std::string message;
    std::string stackTrace;

    // C++ exceptions carry no trace; the place that caught one may pass its own.
    static Failure From(const std::exception& e, std::string stackTrace = {}) { return {e.what(), std::move(stackTrace)}; }
};

}  // namespace Quillbase

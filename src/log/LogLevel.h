#pragma once
#include <cstdint>

namespace Quillbase {

// Levels of the game log. ALL is a request for the five real levels and is never stored.
enum class LogLevel : std::int32_t {
    DEBUG = 1,
    INFO = 2,
    WARIN = 3,
    ERROR = 4,
    EXCEPT = 5,
    ALL = 6,
};

}  // namespace Quillbase

#pragma once
#include <cstdint>

namespace Quillbase {

// Where the game log's lines go.
enum class LogOutputWay : std::int32_t {
    CONSLE = 1,  // engine console only
    FILE = 2,    // log file only
    ALL = 3,     // both
};

}  // namespace Quillbase

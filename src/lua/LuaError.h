#pragma once
#include <stdexcept>
#include <string>

namespace QuillLua {

// A script error seen from native code: its text is the script's message (with the
// script stack when one was taken).
class LuaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace QuillLua

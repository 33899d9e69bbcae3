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

// Raised by a checked get when an argument does not fit; the guarded call turns it into the
// method's "invalid arguments" error.
struct BadArgument {};

}  // namespace QuillLua

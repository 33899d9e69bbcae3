#pragma once
#include <string>

#include "engine/ScriptError.h"

namespace QuillLua {

// A script error seen from native code: its text is the script's message (with the
// script stack when one was taken).
class LuaError : public VellumEngine::ScriptError {
public:
    using VellumEngine::ScriptError::ScriptError;
};

// Raised by a checked get when an argument does not fit; the guarded call turns it into the
// method's "invalid arguments" error.
struct BadArgument {};

}  // namespace QuillLua

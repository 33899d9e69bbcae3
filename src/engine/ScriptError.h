#pragma once
#include <stdexcept>

namespace VellumEngine {

// A failure of game script code that reaches the engine (a frame event's script raised an
// error): the frame loop reports it as an error message, where a native failure is an
// exception message. The binding layer's script errors are of this kind.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace VellumEngine

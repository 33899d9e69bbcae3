#pragma once
#include <string_view>
#include <utility>

namespace VellumEngine {

// Writes the exception being handled to the engine console as an exception message (an
// error message for a ScriptError) whose stack-trace text says where it was raised. Call
// it inside a catch block only.
void ReportCurrentException(std::string_view where) noexcept;

// Runs a call of native or script code for the frame loop: an exception leaving it is
// reported and goes no further, so that one failing behaviour does not stop the frame.
// The call is taken by reference, so guarding a lambda allocates nothing.
template <class Call>
void Guard(std::string_view where, Call&& call) noexcept {
    try {
        std::forward<Call>(call)();
    } catch (...) {
        ReportCurrentException(where);
    }
}

}  // namespace VellumEngine

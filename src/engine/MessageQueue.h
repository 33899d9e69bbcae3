#pragma once
#include <string>

namespace VellumEngine {

// The engine's message mechanism: a text delivered to a named method of the behaviours on
// a scene object found by name. Post may be called from any thread; delivery happens on
// the main thread at the start of the next frame.
class MessageQueue {
public:
    static void Post(std::string objectName, std::string method, std::string argument);
    static void Deliver();
};

}  // namespace VellumEngine

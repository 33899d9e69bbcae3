#pragma once
#include <vector>

namespace VellumEngine {

enum class KeyCode { None = 0, Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, BackQuote = 96 };

// One pointer action in screen pixels from the lower-left corner.
struct TouchEvent {
    enum class Kind { Down, Move, Up };
    Kind kind;
    float x, y;
};

// Keys pressed and pointer actions in the game window. Without a window nothing happens
// unless a presenter, a script or a test injects it; injected input counts for the next
// frame, where the event system's step handles the pointer actions in order.
class Input {
public:
    static bool GetKeyDown(KeyCode key);
    static void InjectKeyDown(KeyCode key);

    // Any thread may inject (the window feeds the mouse here).
    static void InjectTouchDown(float x, float y);
    static void InjectTouchMove(float x, float y);
    static void InjectTouchUp(float x, float y);
    // The pointer actions of this frame, in the order they came.
    static const std::vector<TouchEvent>& touches();

private:
    friend class Engine;
    static void BeginFrame();
};

}  // namespace VellumEngine

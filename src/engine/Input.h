#pragma once

namespace VellumEngine {

enum class KeyCode { None = 0, Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, BackQuote = 96 };

// Keys pressed in the game window. Without a window nothing is pressed unless a
// presenter or a test injects it; injected keys count for the next frame.
class Input {
public:
    static bool GetKeyDown(KeyCode key);
    static void InjectKeyDown(KeyCode key);

private:
    friend class Engine;
    static void BeginFrame();
};

}  // namespace VellumEngine

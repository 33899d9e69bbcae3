#pragma once
#include <vector>

namespace VellumEngine {

enum class KeyCode {
    None = 0, Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    BackQuote = 96,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
};

// One pointer action in screen pixels from the lower-left corner.
struct TouchEvent {
    enum class Kind { Down, Move, Up };
    Kind kind;
    float x, y;
};

// Keys and pointer actions of the game window. Without a window nothing happens unless a
// presenter, a script or a test injects it; injected input counts for the next frame, where
// the event system's step handles the pointer actions in order.
class Input {
public:
    // Held down now; pressed in this frame; released in this frame.
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // Any thread may inject (the window feeds its keys and mouse here).
    static void InjectKeyDown(KeyCode key);
    static void InjectKeyUp(KeyCode key);

    static void InjectTouchDown(float x, float y);
    static void InjectTouchMove(float x, float y);
    static void InjectTouchUp(float x, float y);
    // The pointer actions of this frame, in the order they came.
    static const std::vector<TouchEvent>& touches();

private:
    friend class Engine;
    static void BeginFrame();
    static void Clear();  // nothing held or queued (Engine::Reset)
};

}  // namespace VellumEngine

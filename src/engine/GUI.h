#pragma once
#include <string>
#include <vector>

#include "engine/Math.h"

namespace VellumEngine {

struct GUIStyleState {
    Color textColor{0, 0, 0, 1};
};

struct GUIStyle {
    int fontSize = 0;
    GUIStyleState normal;
};

// One thing drawn by the immediate-mode interface.
struct GUIDrawCommand {
    std::string text;
    Rect rect;
    int fontSize;
    Color color;
};

// Immediate-mode interface drawing. Without a window, what is drawn is recorded so that
// tests (and a presenter, later) can read it; the record holds the last GUI pass.
class GUI {
public:
    static void Label(const Rect& rect, const std::string& text, const GUIStyle& style);
    static const std::vector<GUIDrawCommand>& LastFrame();

private:
    friend class Engine;
    static void BeginPass();
    static void EndPass();
};

}  // namespace VellumEngine

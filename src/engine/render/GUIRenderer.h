#pragma once

namespace VellumEngine {

// Draws the last GUI pass's labels over the screen: the text in DejaVu Sans at the
// label's font size, from the rectangle's top-left corner (GUI rectangles count from the
// screen's top-left), cut at the rectangle's edges. Each label's picture is kept until
// its text, size or rectangle changes.
class GUIRenderer {
public:
    static void DrawLastPass();
    // The font file; the player's default is the system's DejaVu Sans.
    static const char* fontPath();
};

}  // namespace VellumEngine

/*
 * Collects labels in one list and swaps it in when the pass ends, so readers see the last finished
 * pass.
 */
#include "engine/GUI.h"

namespace VellumEngine {
namespace {
std::vector<GUIDrawCommand> building, lastFrame;
}

void GUI::Label(const Rect& rect, const std::string& text, const GUIStyle& style) {
    building.push_back({text, rect, style.fontSize, style.normal.textColor});
}

const std::vector<GUIDrawCommand>& GUI::LastFrame() { return lastFrame; }

void GUI::BeginPass() { building.clear(); }
void GUI::EndPass() { lastFrame.swap(building); }

}  // namespace VellumEngine

// The window's display on Windows: always there.
#include "engine/window/GameWindow.h"

namespace VellumEngine {

bool GameWindow::DisplayAvailable(std::string&) { return true; }
void GameWindow::WatchDisplay() {}

}  // namespace VellumEngine

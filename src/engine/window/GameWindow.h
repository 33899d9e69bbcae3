#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/Input.h"

struct SDL_Window;

namespace VellumEngine {

class GraphicsContext;

// The game's desktop window (SDL2). It shows the renderer's frames and turns its events
// into the engine's, in the frame's "window" phase: the left mouse button into pointer
// input, keys into Input keys, the close button into a quit with exit code 0, a resize
// into the screen size, minimising or hiding into a pause (restoring resumes). One window
// per process.
class GameWindow {
public:
    // Null where no window can be opened (no display, ...); error then says why in one line.
    static std::unique_ptr<GameWindow> Open(const std::string& title, int width, int height, std::string& error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The open window, if any.
    static GameWindow* current();

    // A GLES 3.0 context on the window, for the renderer; null with the reason.
    std::unique_ptr<GraphicsContext> CreateContext(std::string& error);
    void SetTitle(const std::string& title);

    // Handles the events that came since the last call (the frame's "window" phase).
    void PumpEvents();
    // The display's connection broke: the run ends with an error (exit code 1).
    bool displayLost() const { return displayLost_.load(); }

    // Pointer actions queued from the window in one frame at most (a press counts its move
    // and release too); presses beyond it are dropped whole, so downs and ups still pair.
    static constexpr int kMaxPressesPerFrame = 32;

private:
    GameWindow() = default;
    // Platform parts: whether there is a display to open a window on, and a watch on its
    // connection that reports its loss instead of ending the process.
    static bool DisplayAvailable(std::string& why);
    void WatchDisplay();

    void ReportLostDisplay();  // once: the error line, and a quit with exit code 1
    void HandleWindowEvent(int event);
    void QueuePointer(TouchEvent::Kind kind, int windowX, int windowY);
    void ReleasePointer();
    void FollowWindowSize();
    void FollowScreenSize();

    SDL_Window* window_ = nullptr;
    std::atomic<bool> displayLost_{false};
    bool lossReported_ = false;
    bool minimized_ = false, hidden_ = false, paused_ = false;
    bool pressed_ = false, droppingPress_ = false;
    int presses_ = 0;
    int lastX_ = 0, lastY_ = 0;
    int screenWidth_ = 0, screenHeight_ = 0;  // the screen size the window last set
    std::vector<TouchEvent> pointer_;         // this frame's pointer actions, moves merged
};

}  // namespace VellumEngine

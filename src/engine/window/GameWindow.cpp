#include "engine/window/GameWindow.h"

#include <SDL.h>

#include <algorithm>

#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/render/SdlGlContext.h"

namespace VellumEngine {
namespace {
GameWindow* openWindow = nullptr;

// SDL's key codes of the keys that have a KeyCode are their ASCII codes, as ours are.
KeyCode KeyOf(SDL_Keycode sym) {
    if ((sym >= SDLK_a && sym <= SDLK_z) || (sym >= SDLK_0 && sym <= SDLK_9)) return KeyCode(sym);
    switch (sym) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_BACKQUOTE: return KeyCode::BackQuote;
    default: return KeyCode::None;
    }
}
}  // namespace

std::unique_ptr<GameWindow> GameWindow::Open(const std::string& title, int width, int height, std::string& error) {
    if (openWindow) {
        error = "a window is open already";
        return nullptr;
    }
    if (!DisplayAvailable(error)) return nullptr;
    // The player handles interrupt and terminate itself (quit with 128 + signal).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A game window does not stop the desktop's screen saver.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no window: the display did not open (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the renderer draws into its own screen buffer
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        error = std::string("no window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<GameWindow> w(new GameWindow);
    w->window_ = window;
    w->WatchDisplay();
    w->pointer_.reserve(3 * kMaxPressesPerFrame + 1);
    openWindow = w.get();
    w->FollowWindowSize();
    return w;
}

GameWindow::~GameWindow() {
    if (openWindow == this) openWindow = nullptr;
    // Over a lost display every call would only fail; the process ends anyway.
    if (displayLost()) return;
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

GameWindow* GameWindow::current() { return openWindow; }

std::unique_ptr<GraphicsContext> GameWindow::CreateContext(std::string& error) {
    return SdlGlContext::Create(window_, error);
}

void GameWindow::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void GameWindow::PumpEvents() {
    if (displayLost()) return ReportLostDisplay();
    FollowScreenSize();
    pointer_.clear();
    presses_ = 0;
    SDL_Event e;
    while (!displayLost() && SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: Application::Quit(0); break;
        case SDL_WINDOWEVENT: HandleWindowEvent(e.window.event); break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && !pressed_) QueuePointer(TouchEvent::Kind::Down, e.button.x, e.button.y);
            break;
        case SDL_MOUSEMOTION:
            if (pressed_) QueuePointer(TouchEvent::Kind::Move, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && pressed_) QueuePointer(TouchEvent::Kind::Up, e.button.x, e.button.y);
            break;
        case SDL_KEYDOWN:
            if (!e.key.repeat) Input::InjectKeyDown(KeyOf(e.key.keysym.sym));
            break;
        case SDL_KEYUP: Input::InjectKeyUp(KeyOf(e.key.keysym.sym)); break;
        default: break;
        }
    }
    // A release that SDL's full queue dropped still shows in its button state.
    int mx = 0, my = 0;
    if (pressed_ && !(SDL_GetMouseState(&mx, &my) & SDL_BUTTON_LMASK)) QueuePointer(TouchEvent::Kind::Up, mx, my);
    for (const TouchEvent& t : pointer_) {
        if (t.kind == TouchEvent::Kind::Down) Input::InjectTouchDown(t.x, t.y);
        else if (t.kind == TouchEvent::Kind::Move) Input::InjectTouchMove(t.x, t.y);
        else Input::InjectTouchUp(t.x, t.y);
    }
    bool pause = minimized_ || hidden_;
    if (pause != paused_) {
        paused_ = pause;
        Engine::Instance().SetPaused(pause);
    }
    if (displayLost()) ReportLostDisplay();
}

void GameWindow::ReportLostDisplay() {
    if (lossReported_) return;
    lossReported_ = true;
    Console::Write(LogType::Error, "The window's display went away; the game ends.");
    Application::Quit(1);
}

void GameWindow::HandleWindowEvent(int event) {
    switch (event) {
    case SDL_WINDOWEVENT_CLOSE: Application::Quit(0); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: FollowWindowSize(); break;
    case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: minimized_ = false; break;
    case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
    case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
    default: break;
    }
    // A press that loses its window ends where it was, so that every down has its up.
    if (event == SDL_WINDOWEVENT_MINIMIZED || event == SDL_WINDOWEVENT_HIDDEN || event == SDL_WINDOWEVENT_FOCUS_LOST)
        ReleasePointer();
}

void GameWindow::QueuePointer(TouchEvent::Kind kind, int windowX, int windowY) {
    lastX_ = windowX;
    lastY_ = windowY;
    if (kind == TouchEvent::Kind::Down) {
        pressed_ = true;
        droppingPress_ = presses_ >= kMaxPressesPerFrame;
        ++presses_;
    } else if (kind == TouchEvent::Kind::Up) {
        pressed_ = false;
    }
    if (droppingPress_) return;
    // Window points to screen pixels from the lower-left corner.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = float(Screen::width()) / float(std::max(1, ww)), sy = float(Screen::height()) / float(std::max(1, wh));
    TouchEvent t{kind, float(windowX) * sx, float(Screen::height()) - float(windowY + 1) * sy};
    // Moves in a row keep only the last position: a mouse moved for seconds queues one.
    if (kind == TouchEvent::Kind::Move && !pointer_.empty() && pointer_.back().kind == TouchEvent::Kind::Move)
        pointer_.back() = t;
    else
        pointer_.push_back(t);
}

void GameWindow::ReleasePointer() {
    if (pressed_) QueuePointer(TouchEvent::Kind::Up, lastX_, lastY_);
}

void GameWindow::FollowWindowSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return;  // minimised to nothing: keep the last size
    Screen::SetResolution(w, h);
    screenWidth_ = w;
    screenHeight_ = h;
}

// A script's Screen.SetResolution resizes the window.
void GameWindow::FollowScreenSize() {
    if (Screen::width() == screenWidth_ && Screen::height() == screenHeight_) return;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    const float scale = dw > 0 && ww > 0 ? float(dw) / float(ww) : 1.0f;
    screenWidth_ = Screen::width();
    screenHeight_ = Screen::height();
    SDL_SetWindowSize(window_, std::max(1, int(float(screenWidth_) / scale)), std::max(1, int(float(screenHeight_) / scale)));
}

}  // namespace VellumEngine

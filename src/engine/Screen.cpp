/*
 * Stores the screen settings as process-wide values that other code reads back; nothing here
 * applies them to a window.
 */
#include "engine/Screen.h"

namespace VellumEngine {
namespace {
int screenWidth = 1280, screenHeight = 720;
ScreenOrientation screenOrientation = ScreenOrientation::LandscapeLeft;
int screenSleepTimeout = int(SleepTimeout::SystemSetting);
}  // namespace

bool Screen::autorotateToPortrait = true;
bool Screen::autorotateToPortraitUpsideDown = true;
bool Screen::autorotateToLandscapeLeft = true;
bool Screen::autorotateToLandscapeRight = true;

int Screen::width() { return screenWidth; }
int Screen::height() { return screenHeight; }
void Screen::SetResolution(int w, int h) {
    // Both sizes must be positive or neither changes: (800, 0) leaves 1280 x 720 in place.
    if (w > 0 && h > 0) {
        screenWidth = w;
        screenHeight = h;
    }
}
ScreenOrientation Screen::orientation() { return screenOrientation; }
void Screen::setOrientation(ScreenOrientation o) { screenOrientation = o; }
int Screen::sleepTimeout() { return screenSleepTimeout; }
// A plain int, so values outside SleepTimeout are stored unchanged.
void Screen::setSleepTimeout(int t) { screenSleepTimeout = t; }

}  // namespace VellumEngine

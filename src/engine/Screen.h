#pragma once

namespace VellumEngine {

enum class ScreenOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, AutoRotation = 5 };

enum class SleepTimeout { NeverSleep = -1, SystemSetting = -2 };

// The screen: pixel size (1280 x 720 unless the player is told otherwise), orientation
// rules and the sleep setting.
class Screen {
public:
    static int width();
    static int height();
    static void SetResolution(int width, int height);

    static ScreenOrientation orientation();
    static void setOrientation(ScreenOrientation o);
    static bool autorotateToPortrait, autorotateToPortraitUpsideDown, autorotateToLandscapeLeft,
        autorotateToLandscapeRight;

    static int sleepTimeout();
    static void setSleepTimeout(int timeout);
};

}  // namespace VellumEngine

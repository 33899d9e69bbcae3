#pragma once
#include <chrono>

namespace VellumEngine {

// Engine time, in seconds. Written by the frame loop.
class Time {
public:
    static float deltaTime();          // scaled time of the last frame (the fixed step inside fixed steps)
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float seconds);
    static float time();               // scaled time since start
    static float timeSinceLevelLoad();
    static float realtimeSinceStartup();  // unscaled wall clock (the virtual clock under --fixed-dt)
    static double realtimeSinceStartupAsDouble();
    static long long frameCount();
    static float timeScale();
    static void setTimeScale(float scale);
    static float maximumDeltaTime() { return 1.0f / 3.0f; }

private:
    friend class Engine;
    struct State {
        float deltaTime = 0, unscaledDeltaTime = 0, fixedDeltaTime = 0.02f;
        double time = 0, levelLoadTime = 0;
        long long frameCount = 0;
        float timeScale = 1;
        bool inFixedStep = false;
        bool virtualClock = false;
        double virtualRealtime = 0;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };
    static State& state();
};

}  // namespace VellumEngine

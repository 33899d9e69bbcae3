#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Scheduler.h"

namespace VellumEngine {

class Behaviour;
class Component;
class GameObject;
class Object;

// The engine's world and frame loop. A frame runs the phases of FramePhases() in order
// (see kFramePhases in Engine.cpp), then paces to the target frame rate (or the vertical
// sync count).
class Engine {
public:
    static Engine& Instance();

    // Destroys every object and forgets routines, delayed calls and pending scene loads
    // (registered scenes stay). For tests and for the end of the process.
    void Reset();

    // Runs one frame. Returns false once the application has asked to quit.
    bool RunFrame();
    // Runs frames until quit (or maxFrames frames, when positive); returns the exit code.
    int Run(long long maxFrames = -1);
    // Sleeps until the next frame is due (the target frame rate, or the vertical sync).
    void PaceFrame() { Pace(); }
    // Frames back to back, each advancing time by the given seconds (0 turns it off).
    void UseVirtualClock(double frameSeconds);
    bool virtualClock() const { return virtualFrameSeconds_ > 0; }
    // Pauses or resumes the application: every behaviour hears of it.
    void SetPaused(bool paused);

    // World.
    GameObject* CreateGameObject(std::string name);
    GameObject* Find(std::string_view name) const;
    std::vector<GameObject*> RootObjects() const;
    // The same into a vector the caller keeps, so that a frame need not allocate.
    void RootObjects(std::vector<GameObject*>& out) const;
    void Destroy(Object* object, float delaySeconds);
    void DontDestroyOnLoad(Object* object);
    GameObject* Instantiate(Object* original);
    void RegisterBehaviour(Behaviour* behaviour);

    // Routines and delayed calls of the behaviours.
    Scheduler& scheduler() { return scheduler_; }
    size_t RoutineCount() const { return scheduler_.RoutineCount(); }  // routines still running

    // Scenes.
    void RequestScene(std::string name);
    // Applies a requested scene change now instead of at the end of the frame.
    void SwitchScenePending() { SwitchScene(); }
    const std::string& activeScene() const { return activeScene_; }

    long long frame() const { return frame_; }

    // One step of the frame. The phase list is the one place that says what a frame does.
    struct Phase {
        const char* name;
        void (Engine::*run)();
    };
    static std::span<const Phase> FramePhases();
    // The phase running now (null between frames).
    const char* currentPhase() const { return currentPhase_; }

private:
    Engine();
    // The phases, in frame order.
    void BeginFrameTime();
    void DeliverMainThreadWork();
    void InputAndEvents();
    void StartPending();
    void FixedSteps();
    void UpdateStep();
    void RoutinesAndDelayedCalls();
    void LateUpdateStep();
    void ParticleStep();
    void Rendering();
    void GUIStep();
    void Present();
    void EndOfFrame();
    void DestroyDue() { DestroyPending(false); }
    void SwitchScene();

    void ForEachBehaviour(void (Behaviour::*event)());
    void DestroyPending(bool all);
    // Destroys now; the world's lists drop the destroyed entries at the next CompactWorld.
    void DestroyNow(Object* object);
    void DestroyBehaviour(Behaviour* behaviour);
    void CompactWorld();
    void Pace();

    static const Phase kFramePhases[];

    struct PendingDestroy {
        std::weak_ptr<Object> object;
        double due;
    };

    std::vector<std::shared_ptr<GameObject>> objects_;
    std::vector<Behaviour*> behaviours_;
    std::vector<std::shared_ptr<Component>> graveyard_;  // destroyed components, until compaction
    Scheduler scheduler_;
    std::vector<PendingDestroy> destroyQueue_;
    std::string activeScene_, pendingScene_;
    const char* currentPhase_ = nullptr;
    long long frame_ = 0;
    double virtualFrameSeconds_ = 0;
    double fixedAccumulator_ = 0;
    std::chrono::steady_clock::time_point lastFrameStart_, nextFrameDue_;
    bool firstFrame_ = true;
};

}  // namespace VellumEngine

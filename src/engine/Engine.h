#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Routine.h"

namespace VellumEngine {

class Behaviour;
class Component;
class GameObject;
class Object;

// The engine's world and frame loop. Per frame: fixed steps, update, routines, delayed
// calls, late update, rendering, GUI, end-of-frame routines, deferred destruction, scene
// switch, then pacing to the target frame rate (or the vertical sync count).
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
    void Destroy(Object* object, float delaySeconds);
    void DontDestroyOnLoad(Object* object);
    GameObject* Instantiate(Object* original);
    void RegisterBehaviour(Behaviour* behaviour);

    // Routines and delayed calls.
    void StartRoutine(Behaviour* owner, Routine routine);
    void StopRoutines(Behaviour* owner);
    void Invoke(Behaviour* owner, const std::string& name, float delaySeconds, std::function<void()> call);
    void CancelInvoke(Behaviour* owner, const std::string* name);
    bool IsInvoking(const Behaviour* owner, const std::string& name) const;
    size_t RoutineCount() const;  // routines still running

    // Scenes.
    void RequestScene(std::string name);
    // Applies a requested scene change now instead of at the end of the frame.
    void SwitchScenePending() { SwitchScene(); }
    const std::string& activeScene() const { return activeScene_; }

    long long frame() const { return frame_; }

private:
    struct RoutineEntry;
    Engine();
    void BeginFrameTime();
    void StartPending();
    void ForEachBehaviour(void (Behaviour::*event)());
    void ResumeRoutines(bool endOfFrame);
    void Step(const std::shared_ptr<RoutineEntry>& entry);
    void CompactRoutines();
    void RunDelayedCalls();
    void DestroyPending(bool all);
    // Destroys now; the world's lists drop the destroyed entries at the next CompactWorld.
    void DestroyNow(Object* object);
    void CompactWorld();
    void SwitchScene();
    void Pace();
    void Guard(const char* what, const std::function<void()>& call);

    struct RoutineEntry {
        Behaviour* owner;
        Routine::Handle handle;
        bool running = false;
        bool killed = false;
    };
    struct DelayedCall {
        Behaviour* owner;
        std::string name;
        double due;
        std::function<void()> call;
    };
    struct PendingDestroy {
        std::weak_ptr<Object> object;
        double due;
    };

    std::vector<std::shared_ptr<GameObject>> objects_;
    std::vector<Behaviour*> behaviours_;
    std::vector<std::shared_ptr<Component>> graveyard_;  // destroyed components, until compaction
    std::vector<std::shared_ptr<RoutineEntry>> routines_;
    std::vector<DelayedCall> delayed_;
    std::vector<PendingDestroy> destroyQueue_;
    std::string activeScene_, pendingScene_;
    bool inEndOfFrame_ = false;
    bool inFixedStep_ = false;
    long long frame_ = 0;
    double virtualFrameSeconds_ = 0;
    double fixedAccumulator_ = 0;
    std::chrono::steady_clock::time_point lastFrameStart_, nextFrameDue_;
    bool firstFrame_ = true;
};

}  // namespace VellumEngine

#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Routine.h"

namespace VellumEngine {

class Behaviour;

// The routines and delayed calls of the behaviours. The frame loop resumes routines and
// runs due calls at its moments; everything of a behaviour dies with it (Forget).
class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Takes a routine and runs its first step now.
    void Start(Behaviour* owner, Routine routine);
    void Stop(Behaviour* owner);
    // Resumes the routines whose wait is over: after the update (endOfFrame false; time
    // and URL waits, next frame) or after drawing (endOfFrame true).
    void ResumeRoutines(long long frame, double now, bool endOfFrame);
    size_t RoutineCount() const;  // routines still running

    // A call to run once the game time reaches `due`; named so that it can be cancelled.
    void Invoke(Behaviour* owner, std::string name, double due, std::function<void()> call);
    void CancelInvoke(const Behaviour* owner, const std::string* name);  // every name when null
    bool IsInvoking(const Behaviour* owner, const std::string& name) const;
    void RunDelayedCalls(double now);

    // Drops the behaviour's routines and delayed calls (it is being destroyed).
    void Forget(Behaviour* owner);
    // Drops everything.
    void Clear();

private:
    struct RoutineEntry {
        Behaviour* owner;
        Routine::Handle handle;
        bool running = false;
        bool killed = false;
    };
    struct DelayedCall {
        const Behaviour* owner;
        std::string name;
        double due;
        std::function<void()> call;
    };

    void Step(const std::shared_ptr<RoutineEntry>& entry);

    std::vector<std::shared_ptr<RoutineEntry>> routines_;
    std::vector<DelayedCall> delayed_;
};

}  // namespace VellumEngine

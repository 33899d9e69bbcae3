#include "engine/Scheduler.h"

#include <algorithm>

#include "engine/Behaviour.h"
#include "engine/Guard.h"
#include "engine/url/UrlLoad.h"

namespace VellumEngine {

// ---- routines ----

void Scheduler::Start(Behaviour* owner, Routine routine) {
    // Ownership of the coroutine frame moves here, so it must be destroyed explicitly from now on.
    Routine::Handle h = routine.Release();
    if (!h) return;
    // The routine is still at its initial suspend, so none of its body has run when it is dropped
    // here.
    if (!owner || owner->IsDestroyed()) {
        h.destroy();
        return;
    }
    auto entry = std::make_shared<RoutineEntry>();
    entry->owner = owner;
    entry->handle = h;
    // Listed before the first step, so that a Stop made from inside that step finds it.
    routines_.push_back(entry);
    Step(entry);
}

void Scheduler::Step(const std::shared_ptr<RoutineEntry>& entry) {
    Routine::Handle h = entry->handle;
    // The old wait is cleared before resuming; the next co_await fills it in. A wait left at None
    // is not matched by ResumeRoutines.
    h.promise().wait = {};
    entry->running = true;
    h.resume();
    entry->running = false;
    if (h.promise().error) {
        try {
            // Rethrown so that the reporter has a current exception to inspect.
            std::rethrow_exception(h.promise().error);
        } catch (...) {
            ReportCurrentException("a routine of " + entry->owner->name());
        }
    }
    // A coroutine may only be destroyed while suspended, so a kill requested during resume is
    // carried out here.
    if (entry->killed || h.done()) {
        h.destroy();
        entry->handle = {};
    }
}

void Scheduler::Stop(Behaviour* owner) {
    for (auto& e : routines_) {
        if (e->owner != owner || !e->handle) continue;
        if (e->running) {
            e->killed = true;  // destroyed once it suspends
        } else {
            e->handle.destroy();
            e->handle = {};
        }
    }
}

size_t Scheduler::RoutineCount() const {
    // Ended entries stay listed until the next sweep, hence the test of the handle.
    return size_t(std::count_if(routines_.begin(), routines_.end(), [](const std::shared_ptr<RoutineEntry>& e) { return bool(e->handle); }));
}

void Scheduler::ResumeRoutines(long long frame, double now, bool endOfFrame) {
    // Routines started during this pass wait for the next one.
    size_t count = routines_.size();
    // The second bound matters when a resumed routine shrinks the list, as Clear does.
    for (size_t i = 0; i < count && i < routines_.size(); ++i) {
        // A copy of the pointer, because a routine that starts another can reallocate the vector
        // during Step.
        auto entry = routines_[i];
        if (!entry->handle || entry->running) continue;
        const RoutineWait& w = entry->handle.promise().wait;
        bool ready = false;
        using Kind = RoutineWait::Kind;
        if (endOfFrame) {
            // A wait begun during the update of frame 10 can end after drawing in that same frame
            // 10.
            ready = w.kind == Kind::EndOfFrame && frame >= w.frame;
        } else if (frame > w.frame) {
            switch (w.kind) {
                case Kind::NextFrame: ready = true; break;
                case Kind::Seconds: ready = now >= w.until; break;
                // A disposed load also ends the wait, since it might otherwise never finish.
                case Kind::UrlLoad: ready = !w.load || w.load->isDone() || w.load->isDisposed(); break;
                default: break;
            }
        }
        if (ready) Step(entry);
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const std::shared_ptr<RoutineEntry>& e) { return !e->handle; }),
                    routines_.end());
}

// ---- delayed calls ----

void Scheduler::Invoke(Behaviour* owner, std::string name, double due, std::function<void()> call) {
    delayed_.push_back({owner, std::move(name), due, std::move(call)});
}

void Scheduler::CancelInvoke(const Behaviour* owner, const std::string* name) {
    for (auto& d : delayed_)
        if (d.owner == owner && (!name || d.name == *name)) d.owner = nullptr;
}

bool Scheduler::IsInvoking(const Behaviour* owner, const std::string& name) const {
    return std::any_of(delayed_.begin(), delayed_.end(), [&](const DelayedCall& d) { return d.owner == owner && d.name == name; });
}

void Scheduler::RunDelayedCalls(double now) {
    // Calls added by a call wait for the next frame.
    size_t count = delayed_.size();
    for (size_t i = 0; i < count; ++i) {
        // With due 2.5, the call runs in the first pass whose time is 2.5 or more.
        if (!delayed_[i].owner || delayed_[i].due > now) continue;
        const Behaviour* owner = delayed_[i].owner;
        // Moved out and unmarked before it runs: the call may add others and reallocate the list,
        // and IsInvoking no longer counts it.
        auto call = std::move(delayed_[i].call);
        delayed_[i].owner = nullptr;
        if (owner->IsDestroyed()) continue;
        Guard("a delayed call", call);
    }
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), [](const DelayedCall& d) { return !d.owner; }),
                   delayed_.end());
}

// ---- life ----

void Scheduler::Forget(Behaviour* owner) {
    Stop(owner);
    CancelInvoke(owner, nullptr);
}

void Scheduler::Clear() {
    for (auto& e : routines_)
        if (e->handle && !e->running) {
            e->handle.destroy();
            e->handle = {};
        }
    routines_.clear();
    delayed_.clear();
}

}  // namespace VellumEngine

#pragma once
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace VellumEngine {

class UrlLoad;

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, NextFrame, EndOfFrame, Seconds, UrlLoad } kind = Kind::None;
    double until = 0;                  // Seconds: game time to resume at
    long long frame = 0;               // frame in which the wait began
    std::shared_ptr<UrlLoad> load;     // UrlLoad: the load to complete
};

// A piece of work started on a behaviour that resumes on later frames; written as a C++20
// coroutine returning Routine and started with Behaviour::StartRoutine. Its first step
// runs inside StartRoutine; it dies with its behaviour.
class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

namespace detail {
long long CurrentFrame();
double CurrentTime();
std::shared_ptr<UrlLoad> SharedLoad(UrlLoad* load);
}  // namespace detail

// co_await NextFrame{}: resume in the next frame's routine step.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {RoutineWait::Kind::NextFrame, 0, detail::CurrentFrame(), nullptr};
    }
    void await_resume() const noexcept {}
};

// co_await EndOfFrame{}: resume at the end of this frame, after drawing.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {RoutineWait::Kind::EndOfFrame, 0, detail::CurrentFrame(), nullptr};
    }
    void await_resume() const noexcept {}
};

// co_await WaitForSeconds{s}: resume in the first frame at least s seconds of game time later.
struct WaitForSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {RoutineWait::Kind::Seconds, detail::CurrentTime() + seconds, detail::CurrentFrame(), nullptr};
    }
    void await_resume() const noexcept {}
};

// co_await WaitForUrl{load}: resume in a frame after the load has completed. The awaiter
// holds a plain pointer (the wait keeps the load alive): GCC 12 may destroy co_await
// temporaries twice, which a shared_ptr member would not survive.
struct WaitForUrl {
    WaitForUrl(const std::shared_ptr<UrlLoad>& l) : load(l.get()) {}  // NOLINT: braces read well at co_await
    UrlLoad* load;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {RoutineWait::Kind::UrlLoad, 0, detail::CurrentFrame(), detail::SharedLoad(load)};
    }
    void await_resume() const noexcept {}
};

}  // namespace VellumEngine

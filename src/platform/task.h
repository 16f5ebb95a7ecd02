// Timed sequences: C++20 coroutines owned by a component and resumed by the engine's
// scheduler. Inside one:
//     co_await wait(0.5);                 // scaled game seconds
//     co_await next_frame();
//     co_await end_of_frame();            // after this frame is drawn
//     co_await until([&] { return done; });
// Coroutine frames come from a small free-list allocator, so starting sequences in
// steady play allocates nothing once warm.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace hs {

class Scheduler;
class Component;

enum class WaitKind : uint8_t { None, Seconds, NextFrame, EndOfFrame, Until };

class Task {
public:
    struct promise_type {
        Scheduler* scheduler = nullptr;
        WaitKind kind = WaitKind::None;
        double resume_at = 0;
        uint64_t frame = 0;
        bool (*pred)(void*) = nullptr;
        void* pred_ctx = nullptr;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) { reset(); h_ = std::exchange(o.h_, {}); }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    Handle release() { return std::exchange(h_, {}); }
    explicit operator bool() const { return static_cast<bool>(h_); }

private:
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

namespace detail {
double scheduler_now(const Scheduler* s);
uint64_t scheduler_frame(const Scheduler* s);
}  // namespace detail

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        auto& p = h.promise();
        p.kind = WaitKind::Seconds;
        p.resume_at = detail::scheduler_now(p.scheduler) + seconds;
    }
    void await_resume() const noexcept {}
};

struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        auto& p = h.promise();
        p.kind = WaitKind::NextFrame;
        p.frame = detail::scheduler_frame(p.scheduler);
    }
    void await_resume() const noexcept {}
};

struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept { h.promise().kind = WaitKind::EndOfFrame; }
    void await_resume() const noexcept {}
};

template <class Pred>
struct WaitUntil {
    Pred pred;
    bool await_ready() { return pred(); }
    void await_suspend(Task::Handle h) noexcept {
        auto& p = h.promise();
        p.kind = WaitKind::Until;
        p.pred = [](void* self) { return static_cast<WaitUntil*>(self)->pred(); };
        p.pred_ctx = this;
    }
    void await_resume() const noexcept {}
};

// Waits this many scaled game seconds; resumes on the first frame by which at least
// that much game time has passed.
inline WaitSeconds wait(double seconds) { return {seconds}; }
inline WaitNextFrame next_frame() { return {}; }
inline WaitEndOfFrame end_of_frame() { return {}; }
template <class Pred>
WaitUntil<Pred> until(Pred pred) { return {std::move(pred)}; }

// Resumes sequences whose waits are over. Owned by the engine.
class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    ~Scheduler();

    void set_clock(const double* game_time, const uint64_t* frame) { now_ = game_time; frame_ = frame; }
    double now() const { return *now_; }
    uint64_t frame() const { return *frame_; }

    void start(Component& owner, Task task);
    // Stops every sequence of this component (at its next suspension if it is running).
    void stop(Component& owner);
    void stop_all();
    // Resumes sequences waiting on time, frames or predicates (frame step 6).
    void run_timed();
    // Resumes sequences waiting for the end of the frame (frame step 7).
    void run_end_of_frame();
    std::size_t size() const { return count_; }

private:
    struct Entry {
        Task::Handle handle;
        Component* owner = nullptr;
        bool dead = false;
        bool running = false;
    };
    // Entries are reached by index: a sequence may start another while it runs.
    void resume(std::size_t i);
    void kill(std::size_t i);
    void compact();
    std::vector<Entry> entries_;
    std::size_t count_ = 0;  // live entries
    const double* now_ = nullptr;
    const uint64_t* frame_ = nullptr;
};

}  // namespace hs

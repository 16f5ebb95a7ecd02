#include "platform/task.h"

#include <new>

#include "platform/component.h"

namespace hs {

// Coroutine frames are recycled through per-size free lists (64-byte classes up to
// 4 KiB), so a warm game starts sequences without touching the heap.
namespace {
struct FreeNode {
    FreeNode* next;
};
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kClasses = 64;
// Each thread's lists, freed when the thread ends (a score server's worker plays replays and
// exits). A frame deleted after that, in the main thread's last destructors, goes to the heap.
struct FreeLists {
    FreeNode* head[kClasses + 1] = {};
    bool gone = false;
    ~FreeLists() {
        gone = true;
        for (FreeNode*& h : head)
            while (FreeNode* n = h) {
                h = n->next;
                ::operator delete(n);
            }
    }
};
thread_local FreeLists g_free;
}  // namespace

void* Task::promise_type::operator new(std::size_t size) {
    std::size_t cls = (size + kClassBytes - 1) / kClassBytes;
    if (cls > kClasses) return ::operator new(size);
    if (FreeNode* n = g_free.head[cls]) {
        g_free.head[cls] = n->next;
        return n;
    }
    return ::operator new(cls * kClassBytes);
}

void Task::promise_type::operator delete(void* p, std::size_t size) {
    std::size_t cls = (size + kClassBytes - 1) / kClassBytes;
    if (cls > kClasses || g_free.gone) {
        ::operator delete(p);
        return;
    }
    auto* n = static_cast<FreeNode*>(p);
    n->next = g_free.head[cls];
    g_free.head[cls] = n;
}

void Task::promise_type::unhandled_exception() { throw; }

namespace detail {
double scheduler_now(const Scheduler* s) { return s ? s->now() : 0.0; }
uint64_t scheduler_frame(const Scheduler* s) { return s ? s->frame() : 0; }
}  // namespace detail

Scheduler::~Scheduler() { stop_all(); }

void Scheduler::start(Component& owner, Task task) {
    Task::Handle h = task.release();
    if (!h) return;
    h.promise().scheduler = this;
    entries_.push_back(Entry{h, &owner, false});
    ++count_;
    ++owner.tasks_;
    resume(entries_.size() - 1);
}

void Scheduler::resume(std::size_t i) {
    Task::Handle h = entries_[i].handle;
    entries_[i].running = true;
    // Clears the finished wait; an entry left at None is resumed by neither pass.
    h.promise().kind = WaitKind::None;
    h.resume();
    Entry& e = entries_[i];  // the vector may have grown while the sequence ran
    e.running = false;
    // The sequence was stopped while it ran, so kill left its frame for this point.
    if (e.dead) {
        e.handle.destroy();
        e.handle = {};
    } else if (h.done()) {
        kill(i);
    }
}

void Scheduler::kill(std::size_t i) {
    Entry& e = entries_[i];
    if (e.dead) return;
    e.dead = true;
    --count_;
    if (e.owner) --e.owner->tasks_;
    e.owner = nullptr;
    // A running coroutine's frame must not be destroyed beneath it; resume does that once control
    // returns.
    if (!e.running) {
        e.handle.destroy();
        e.handle = {};
    }
}

void Scheduler::stop(Component& owner) {
    if (owner.tasks_ == 0) return;
    for (std::size_t i = 0; i < entries_.size() && owner.tasks_ > 0; ++i)
        if (!entries_[i].dead && entries_[i].owner == &owner) kill(i);
}

void Scheduler::stop_all() {
    for (std::size_t i = 0; i < entries_.size(); ++i) kill(i);
    compact();
}

void Scheduler::run_timed() {
    const double now_plus = now() + 1e-9;  // sums of frame times carry rounding
    // The size is reread each turn, so sequences started during the pass are visited too.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.dead || e.running) continue;
        auto& p = e.handle.promise();
        bool ready = false;
        switch (p.kind) {
            case WaitKind::Seconds: ready = now_plus >= p.resume_at; break;
            case WaitKind::NextFrame: ready = frame() > p.frame; break;
            case WaitKind::Until: ready = p.pred(p.pred_ctx); break;
            case WaitKind::EndOfFrame:
            case WaitKind::None: break;
        }
        if (ready) resume(i);
    }
    compact();
}

void Scheduler::run_end_of_frame() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (!e.dead && !e.running && e.handle.promise().kind == WaitKind::EndOfFrame) resume(i);
    }
    compact();
}

void Scheduler::compact() {
    for (auto& e : entries_)
        if (e.running) return;  // only between passes
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].dead) entries_[out++] = entries_[i];
    entries_.resize(out);
}

}  // namespace hs

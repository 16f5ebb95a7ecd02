/*
 * Runs threads that claim runs from the store, replay and judge them, and hand the verdict back;
 * the mutex guards only the stop flag and nudge count.
 */
#include "scores/worker_pool.h"

#include <chrono>

namespace hs::scores {

WorkerPool::WorkerPool(Store& store, Verifier& verifier, PoolSettings settings, Log log)
    : store_(store), verifier_(verifier), settings_(settings), log_(std::move(log)) {
    // hardware_concurrency may return 0, hence the minimum of one thread below.
    int n = settings_.workers > 0 ? settings_.workers : static_cast<int>(std::thread::hardware_concurrency());
    for (int i = 0; i < std::max(1, n); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::nudge() {
    {
        std::lock_guard lock(mutex_);
        ++nudges_;
    }
    wake_.notify_one();
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The joinable test lets the destructor call stop again after an explicit stop.
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void WorkerPool::work() {
    using namespace std::chrono;
    auto poll = duration_cast<steady_clock::duration>(duration<double>(settings_.poll_seconds));
    for (;;) {
        {
            // Tested only between runs, so a run already claimed is finished before the thread
            // ends.
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        std::optional<Job> job;
        try {
            job = store_.claim(settings_.lease_seconds);
        } catch (const std::exception& e) {
            log_(std::string("cannot claim a run: ") + e.what());
        }
        if (!job) {
            std::unique_lock lock(mutex_);
            long seen = nudges_;
            // The changed count tells a real nudge from a spurious wakeup; the timeout finds runs
            // queued by other processes.
            wake_.wait_for(lock, poll, [&] { return stopping_ || nudges_ != seen; });
            continue;
        }
        Replayed replayed = verifier_.verify(job->replay);
        std::string refusal = judge(job->claim, replayed);
        try {
            // False means another worker has taken the run over, so it is not counted here.
            if (!store_.finish(*job, refusal)) {
                log_("run " + std::to_string(job->id) + " was claimed again before it was verified here");
                continue;
            }
        } catch (const std::exception& e) {
            log_("run " + std::to_string(job->id) + " could not be finished: " + e.what());
            continue;
        }
        ++verified_;
        if (refusal.empty()) ++ranked_;
        log_("run " + std::to_string(job->id) + " of " + job->claim.level + " " +
             (refusal.empty() ? "ranked" : "refused: " + refusal));
    }
}

}  // namespace hs::scores

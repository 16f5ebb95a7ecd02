// The threads that verify runs: each claims a queued run from the store, plays its replay again
// and ranks or refuses it. Verification is the server's cost, so it runs here, apart from the
// threads that answer requests. Workers wait for a nudge (a run queued by this process) or poll
// the store now and then (runs queued by other processes sharing it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scores/store.h"
#include "scores/verifier.h"

namespace hs::scores {

struct PoolSettings {
    int workers = 0;             // 0: one per core
    double lease_seconds = 120;  // how long a claim holds before another server may take the run
    double poll_seconds = 0.25;  // how often an idle worker looks for runs queued elsewhere
};

class WorkerPool {
public:
    using Log = std::function<void(const std::string&)>;
    WorkerPool(Store& store, Verifier& verifier, PoolSettings settings, Log log);
    ~WorkerPool();

    void nudge();
    // Lets the workers finish the runs they hold, then joins them.
    void stop();

    long verified() const { return verified_; }
    long ranked() const { return ranked_; }
    int workers() const { return static_cast<int>(threads_.size()); }

private:
    void work();

    Store& store_;
    Verifier& verifier_;
    PoolSettings settings_;
    Log log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    long nudges_ = 0;
    std::atomic<long> verified_{0}, ranked_{0};
    std::vector<std::thread> threads_;
};

}  // namespace hs::scores

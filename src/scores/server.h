// The score server's HTTP front: reads submissions, checks who sends them, queues runs for the
// workers and answers board queries. Answers are JSON; an error is {"error": "<one plain line>"}
// and never carries an internal detail.
//
//   POST /v1/runs                          a run (submission.h); 202 queued, 200 sent before
//   GET  /v1/runs/ID                       its state: queued, verifying, ranked or refused (+ reason)
//   GET  /v1/runs/ID/replay                a ranked run's replay, to download and watch
//   POST /v1/players                       a player's display name (registers a new player)
//   GET  /v1/players/PLAYER/ranks          the player's rank and value on the four game boards
//   GET  /v1/boards/BOARD?top=N            the best N (at most 100)
//   GET  /v1/boards/BOARD/players/PLAYER?around=K   the player's entry and K either side (at most 10)
//   GET  /v1/health
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "scores/rate_limit.h"
#include "scores/store.h"
#include "scores/submission.h"

namespace httplib {
class Server;
}

namespace hs::scores {

class WorkerPool;

// A quick look at a replay before it is queued: refuses what is plainly not a replay of the
// claimed run (another level, another version, a longer run than allowed) without playing it.
// Empty when the run may be queued.
using Precheck = std::function<std::string(std::span<const std::byte> replay, const Claim& claim)>;

struct ServerSettings {
    SubmissionLimits limits;
    RateRule per_player{30, 10};    // runs and name changes
    RateRule per_address{120, 40};  // every POST
    RateRule reads{600, 120};       // every GET, per address
    int http_threads = 8;
    Precheck precheck;
};

class ScoreServer {
public:
    using Log = std::function<void(const std::string&)>;
    ScoreServer(Store& store, WorkerPool* pool, ServerSettings settings, Log log);
    ~ScoreServer();

    // Binds, then serves until stop(). Port 0 takes a free port; port() tells which.
    bool bind(const std::string& host, int port);
    int port() const { return port_; }
    void serve();
    void stop();

private:
    void routes();

    Store& store_;
    WorkerPool* pool_;
    ServerSettings settings_;
    Log log_;
    RateLimiter players_, addresses_, reads_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
};

}  // namespace hs::scores

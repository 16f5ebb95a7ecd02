// henstorm-scores: the score server. Ranks only runs it has seen happen: every submitted replay
// is played again on the game's own engine before it enters a board.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "scores/replay_verifier.h"
#include "scores/server.h"
#include "scores/store.h"
#include "scores/worker_pool.h"

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: henstorm-scores [--db sqlite:FILE | postgresql://USER@HOST:PORT/DB] [--listen HOST:PORT]\n"
        "                       [--content DIR] [--workers N] [--http-threads N] [--lease SECONDS]\n"
        "                       [--max-replay-bytes N] [--player-rate PER_MINUTE] [--address-rate PER_MINUTE]\n"
        "Serves the global boards. Defaults: --db sqlite:scores.db, --listen 127.0.0.1:8600, one verifying\n"
        "worker per core, leases of 120 s, replays up to 1 MiB, 30 runs a minute per player (bursts of 10)\n"
        "and 120 posts a minute per address (bursts of 40; five times that for reads). With PostgreSQL any number of servers may\n"
        "share one database: each run is verified once, by whichever server claims it.\n",
        to);
}

// Ends with status 2, while main returns 1 when the store or the port cannot be opened.
[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "henstorm-scores: %s\n", message.c_str());
    std::exit(2);
}

// Accepts the text only if strtod used all of it. The range test is written as a negated "inside"
// so that NaN, for which both comparisons are false, is refused too. Fractions pass, and callers
// that cast to int cut them: 2.9 workers become 2.
double number(const std::string& flag, const char* text, double lo, double hi) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (!*text || *end || !(v >= lo && v <= hi))
        usage_error(flag + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
}

// Keeps lines whole when several threads log at once; the main thread and the signal thread both
// do.
std::mutex g_log_mutex;
void log_line(const std::string& line) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // gmtime_r fills the local tm instead of a shared one, so the stamp can be made before the
    // lock is taken.
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::lock_guard lock(g_log_mutex);
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string db = "sqlite:scores.db", listen = "127.0.0.1:8600", content = HENSTORM_CONTENT_DIR;
    hs::scores::PoolSettings pool_settings;
    hs::scores::ServerSettings settings;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        // Past --help every option takes a value, so a missing one is caught here once, for known
        // and unknown names alike.
        if (i + 1 >= argc) usage_error("unknown option or missing value: " + a);
        const char* v = argv[++i];
        if (a == "--db") db = v;
        else if (a == "--listen") listen = v;
        else if (a == "--content") content = v;
        else if (a == "--workers") pool_settings.workers = static_cast<int>(number(a, v, 1, 256));
        else if (a == "--http-threads") settings.http_threads = static_cast<int>(number(a, v, 1, 256));
        else if (a == "--lease") pool_settings.lease_seconds = number(a, v, 1, 86400);
        else if (a == "--max-replay-bytes")
            settings.limits.max_replay_bytes = static_cast<std::size_t>(number(a, v, 1024, 64 << 20));
        else if (a == "--player-rate") {
            // The second figure is the burst, a third of the rate but at least 10: 60 a minute
            // gives 20, 12 a minute still gives 10.
            double rate = number(a, v, 1, 1e7);
            settings.per_player = {rate, std::max(10.0, rate / 3)};
        } else if (a == "--address-rate") {
            // One flag sets two limits: 600 gives posts {600, 200} and reads {3000, 1000}.
            double rate = number(a, v, 1, 1e7);
            settings.per_address = {rate, std::max(40.0, rate / 3)};
            settings.reads = {rate * 5, std::max(120.0, rate * 5 / 3)};
        }
        else usage_error("unknown option " + a);
    }
    // Splits at the last colon, so the host may contain colons itself, as IPv6 addresses do.
    auto colon = listen.rfind(':');
    if (colon == std::string::npos) usage_error("--listen wants HOST:PORT");
    std::string host = listen.substr(0, colon);
    int port = static_cast<int>(number("--listen", listen.c_str() + colon + 1, 0, 65535));

    // Signals are taken by one thread, which stops the server; the rest never see them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
    // Must come before any thread is started, because new threads inherit the mask. A thread
    // without it could take the signal and end the process by the default action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the other side has closed then returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<hs::scores::Store> store;
    try {
        store = hs::scores::open_store(db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "henstorm-scores: %s\n", e.what());
        return 1;
    }
    auto verifier = hs::scores::make_replay_verifier(content);
    settings.precheck = hs::scores::replay_precheck(settings.limits, content);
    // The pool and the server are built on references to the objects declared above them.
    // Destruction runs in reverse, so keep this order.
    hs::scores::WorkerPool pool(*store, *verifier, pool_settings, log_line);
    hs::scores::ScoreServer server(*store, &pool, settings, log_line);
    // Binding comes before the waiter exists: returning with a joinable std::thread would
    // terminate the program.
    if (!server.bind(host, port)) {
        std::fprintf(stderr, "henstorm-scores: cannot listen on %s\n", listen.c_str());
        return 1;
    }
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        log_line("stopping on signal " + std::to_string(sig));
        server.stop();
    });
    // A database URL is logged only as "PostgreSQL", which keeps its user part out of the log.
    log_line("serving on " + host + ":" + std::to_string(server.port()) + " with " + std::to_string(pool.workers()) +
             " verifying workers; store " + (db.starts_with("sqlite:") || db.find("://") == std::string::npos ? db : "PostgreSQL"));
    server.serve();
    pool.stop();
    // Wakes the waiter if serve() returned without a signal. If it already took one, this SIGTERM
    // stays blocked and pending on that thread and goes away with it.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}

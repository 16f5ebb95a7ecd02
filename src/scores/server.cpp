/*
 * Maps HTTP requests onto the store and turns the results into JSON. A request first passes the
 * per-address rate limit, then its route; the POST routes go on to parse the body, check the
 * sender and only then write. A new run is stored before the worker pool is nudged, and its later
 * state is read back from the store by number. Handlers run on several threads at once and share
 * the store, the pool, the log and the rate limiters through the server object.
 */
#include "scores/server.h"

#include <httplib.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "scores/secrets.h"
#include "scores/worker_pool.h"

namespace hs::scores {
namespace {

using nlohmann::json;

void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) { answer(res, status, {{"error", why}}); }

// Accepts the text only if all of it is a number within lo..hi. With 1 to 100, "12" gives 12,
// while "", "12x", "+5" and "101" give nothing; a value too big for long is caught through ec.
std::optional<long> number_in(const std::string& text, long lo, long hi) {
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// A name to show for a player who has not chosen one.
std::string shown_name(const Entry& e) { return e.name.empty() ? "#" + e.player.substr(0, 6) : e.name; }

// The run number goes out only when with_run is set, which callers do for level boards: there a
// client can use it to fetch the replay.
json entry_json(const Entry& e, bool with_run) {
    json j = {{"rank", e.rank}, {"name", shown_name(e)}, {"value", e.value}};
    if (with_run) j["run"] = e.run;
    return j;
}

json run_json(const RunRow& r) {
    json j = {{"run", r.id},           {"state", r.state},         {"level", r.claim.level},
              {"result", r.claim.result}, {"score", r.claim.score}, {"wave", r.claim.wave}};
    if (r.state == "refused") j["reason"] = r.reason;
    return j;
}

}  // namespace

// The limiters are built from settings_, not from the parameter, which has been moved from by
// then. This relies on settings_ being declared before them in the class, as members are
// initialised in declaration order.
ScoreServer::ScoreServer(Store& store, WorkerPool* pool, ServerSettings settings, Log log)
    : store_(store),
      pool_(pool),
      settings_(std::move(settings)),
      log_(std::move(log)),
      players_(settings_.per_player),
      addresses_(settings_.per_address),
      reads_(settings_.reads),
      http_(std::make_unique<httplib::Server>()) {
    int threads = std::max(1, settings_.http_threads);
    // httplib calls this when it starts listening and owns the pool it gets, so the count is
    // captured by value; the local is gone by then.
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // The largest body: a whole header and the longest replay allowed.
    http_->set_payload_max_length(settings_.limits.max_replay_bytes + 4096);
    // A connection holds one of the few pool threads while it is served. The timeouts, in seconds,
    // and the cap on requests per connection make it give the thread back.
    http_->set_read_timeout(10, 0);
    http_->set_write_timeout(10, 0);
    http_->set_keep_alive_max_count(100);
    routes();
}

ScoreServer::~ScoreServer() { stop(); }

// With port 0, httplib returns the port it took, or a negative number on failure. port_ is set
// even when binding fails, so port() means something only after true.
bool ScoreServer::bind(const std::string& host, int port) {
    if (port == 0) {
        port_ = http_->bind_to_any_port(host);
        return port_ > 0;
    }
    port_ = port;
    return http_->bind_to_port(host, port);
}

void ScoreServer::serve() { http_->listen_after_bind(); }
void ScoreServer::stop() { http_->stop(); }

// Must run before the server listens. Route patterns match the whole path, so /v1/runs/7/replay
// does not fall into the /v1/runs/ID handler.
void ScoreServer::routes() {
    auto& http = *http_;

    // Whatever went wrong inside is logged here; the client hears only that it did not work.
    http.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            // Rethrowing is how the exception's text is reached; something not derived from
            // std::exception leaves "unknown" in the log.
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        log_(req.method + " " + req.path + " failed: " + what);
        refuse(res, 503, "the score server cannot do that now; try again later");
    });
    // One line per request: what was asked and what came of it. Bodies, where secrets travel,
    // are never logged.
    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        log_(req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status));
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // httplib also calls this for errors the handlers set themselves. Those already have a
        // body from refuse(), and without the check their reason would be overwritten.
        if (res.body.empty()) {
            std::string why = res.status == 413   ? "the submission is too large"
                              : res.status == 404 ? "no such address"
                                                  : "the request was not understood";
            refuse(res, res.status, why);
        }
    });
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Any method but GET draws on addresses_, so a browser's OPTIONS request counts there as
        // well.
        RateLimiter& bucket = req.method == "GET" ? reads_ : addresses_;
        if (!bucket.take(req.remote_addr)) {
            refuse(res, 429, "too many requests from this address; wait a minute");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Reads a form and checks its sender: a new player id is registered with the secret's hash,
    // a known one must bring the secret that hashes the same.
    auto sender = [this](const std::string& player, const std::string& secret, httplib::Response& res) -> bool {
        // Comes before the hashing and the store lookup, so a sender over the limit costs neither.
        if (!players_.take(player)) {
            refuse(res, 429, "too many submissions from this player; wait a minute");
            return false;
        }
        std::string hash = secret_hash(secret);
        auto known = store_.player(player);
        // Two first requests for one id can both find nobody. add_player() then gives both the row
        // that was stored first, and the comparison below turns away the one whose secret differs.
        if (!known) known = store_.add_player(Player{player, hash, ""});
        if (!same_hash(known->secret_hash, hash)) {
            refuse(res, 403, "the secret does not match this player");
            return false;
        }
        return true;
    };

    // The steps go from cheap to costly: parse, check the sender, look at the replay's header,
    // store. The sender check must come before submit() also because it registers a new player,
    // whose row the run refers to.
    http.Post("/v1/runs", [this, sender](const httplib::Request& req, httplib::Response& res) {
        auto body = std::as_bytes(std::span(req.body.data(), req.body.size()));
        auto read = read_submission(body, settings_.limits);
        if (auto* e = std::get_if<ReadError>(&read)) return refuse(res, 400, e->reason);
        auto* run = std::get_if<RunForm>(&std::get<Form>(read));
        if (!run) return refuse(res, 400, "a name goes to /v1/players");
        if (!sender(run->player, run->secret, res)) return;
        // An empty answer lets the run through. With no precheck set, runs are queued unexamined
        // and judged only by whoever verifies them.
        if (settings_.precheck)
            if (auto why = settings_.precheck(run->replay, run->claim); !why.empty()) return refuse(res, 422, why);
        auto sent = store_.submit(run->player, run->claim, sha256_hex(run->replay), run->replay);
        // A foreign replay shows up in two ways: with run 0 when the claim differs, or with the
        // first player's run number when the claim is the same too. Both end here, so what follows
        // concerns only the sender's own run.
        if (sent.owner != run->player || sent.run == 0) return refuse(res, 409, "this replay was sent by another player");
        if (sent.fresh) {
            // The run is already stored, so a woken worker can find it. Without a pool it stays
            // queued until something claims it.
            if (pool_) pool_->nudge();
            return answer(res, 202, {{"run", sent.run}, {"state", "queued"}});
        }
        auto row = store_.run(sent.run);
        answer(res, 200, run_json(*row));
    });

    http.Post("/v1/players", [this, sender](const httplib::Request& req, httplib::Response& res) {
        auto body = std::as_bytes(std::span(req.body.data(), req.body.size()));
        auto read = read_submission(body, settings_.limits);
        if (auto* e = std::get_if<ReadError>(&read)) return refuse(res, 400, e->reason);
        auto* form = std::get_if<NameForm>(&std::get<Form>(read));
        if (!form) return refuse(res, 400, "a run goes to /v1/runs");
        // Registers an unknown player, so the rename below has a row to change.
        if (!sender(form->player, form->secret, res)) return;
        store_.rename(form->player, form->name);
        answer(res, 200, {{"name", form->name}});
    });

    http.Get(R"(/v1/runs/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
        // Eighteen digits at most fit a 64-bit long; 0 is out of range and ends as 404 like an
        // unknown number.
        auto id = number_in(req.matches[1], 1, LONG_MAX);
        auto row = id ? store_.run(*id) : std::nullopt;
        if (!row) return refuse(res, 404, "no such run");
        answer(res, 200, run_json(*row));
    });

    http.Get(R"(/v1/runs/(\d{1,18})/replay)", [this](const httplib::Request& req, httplib::Response& res) {
        auto id = number_in(req.matches[1], 1, LONG_MAX);
        // A run that is unknown, not ranked, or ranked with its replay since dropped gives the
        // same 404.
        auto bytes = id ? store_.ranked_replay(*id) : std::nullopt;
        if (!bytes) return refuse(res, 404, "no ranked run has that number");
        res.set_content(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                        "application/octet-stream");
        res.set_header("Content-Disposition", "attachment; filename=\"run-" + std::to_string(*id) + ".replay\"");
    });

    http.Get(R"(/v1/players/([0-9a-f]{32})/ranks)", [this](const httplib::Request& req, httplib::Response& res) {
        json boards = json::object();
        // Boards without an entry are left out, so a player with none gets an empty object and
        // 200, not 404.
        for (auto board : kGameBoards)
            if (auto e = store_.entry(board, req.matches[1].str())) boards[std::string(board)] = entry_json(*e, false);
        answer(res, 200, {{"boards", boards}});
    });

    http.Get(R"(/v1/boards/([A-Za-z0-9-]{1,16}))", [this](const httplib::Request& req, httplib::Response& res) {
        std::string board = req.matches[1];
        if (!is_board(board)) return refuse(res, 404, "no such board");
        long n = 10;
        if (req.has_param("top")) {
            auto v = number_in(req.get_param_value("top"), 1, 100);
            if (!v) return refuse(res, 400, "top is a whole number from 1 to 100");
            n = *v;
        }
        json list = json::array();
        for (auto& e : store_.top(board, static_cast<int>(n))) list.push_back(entry_json(e, is_ranked_level(board)));
        answer(res, 200, {{"board", board}, {"entries", list}});
    });

    http.Get(R"(/v1/boards/([A-Za-z0-9-]{1,16})/players/([0-9a-f]{32}))",
             [this](const httplib::Request& req, httplib::Response& res) {
                 std::string board = req.matches[1];
                 if (!is_board(board)) return refuse(res, 404, "no such board");
                 long k = 2;
                 if (req.has_param("around")) {
                     auto v = number_in(req.get_param_value("around"), 0, 10);
                     if (!v) return refuse(res, 400, "around is a whole number from 0 to 10");
                     k = *v;
                 }
                 auto list = store_.around(board, req.matches[2].str(), static_cast<int>(k));
                 // The list includes the player's own entry whenever there is one, so empty means
                 // not on the board; around=0 gives just that entry.
                 if (list.empty()) return refuse(res, 404, "the player has no place on this board");
                 json out = json::array();
                 json you;
                 for (auto& e : list) {
                     out.push_back(entry_json(e, is_ranked_level(board)));
                     // Repeats the player's own entry under "you", so the client need not search
                     // the list.
                     if (e.player == req.matches[2].str()) you = out.back();
                 }
                 answer(res, 200, {{"board", board}, {"you", you}, {"entries", out}});
             });

    // The browser game is served from another origin. No cookie or header carries who a player
    // is (the secret travels in the body), so any page may ask.
    http.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    // Answers a browser's preflight; Max-Age lets it reuse the answer for up to a day (86400
    // seconds) instead of asking before each POST.
    http.Options(R"(/v1/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, POST");
        res.set_header("Access-Control-Allow-Headers", "Content-Type");
        res.set_header("Access-Control-Max-Age", "86400");
    });

    // Touches neither store nor pool, so it shows only that the HTTP side answers.
    http.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, {{"ok", true}}); });
}

}  // namespace hs::scores

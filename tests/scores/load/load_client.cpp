// Sends a set of runs to several score servers at once, as many players' games would, then checks
// what came of every one. Used by tests/scores/three_servers.sh:
//
//   henstorm-scores-load --servers 127.0.0.1:P1,127.0.0.1:P2,... --manifest FILE --sendings N
//                        [--clients C] [--players K] [--kill PID --kill-after M] [--wait SECONDS]
//
// Each manifest line names a real replay; each is sent as it is, claiming what it recorded, and
// forged three ways: its recorded score raised (and claimed), one of its inputs moved, and its
// claim raised with the bytes left alone. Every run is sent at least once and most several times
// (a game that sends again after losing its answer), to whichever servers answer; after M
// sendings the server PID is killed outright. Passes when every honest run was ranked exactly
// once (every sending of it gave the same run, which ended ranked, and its player's board holds
// its score) and every forged one was refused, at the door or by verification.
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "replay/format.h"
#include "replay/store.h"
#include "replay/verify.h"
#include "scores/secrets.h"
#include "scores/submission.h"

namespace {

using nlohmann::json;
using namespace hs::scores;

struct Run {
    bool honest = true;
    std::string file, bytes;
    Claim claim;
    int player = 0;
    std::mutex m;
    std::vector<long> runs;  // the run number each sending was given (0: refused at the door)
    std::vector<int> statuses;
};

struct Server {
    std::string host;
    int port = 0;
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "henstorm-scores-load: %s\n", why.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Server> servers;
    std::string manifest;
    int sendings = 2000, clients = 16, players = 40, kill_after = -1;
    long kill_pid = 0;
    double wait_seconds = 600;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--servers") {
            std::stringstream in(v);
            for (std::string one; std::getline(in, one, ',');) {
                auto colon = one.rfind(':');
                servers.push_back(Server{one.substr(0, colon), std::stoi(one.substr(colon + 1))});
            }
        } else if (a == "--manifest") manifest = v;
        else if (a == "--sendings") sendings = std::stoi(v);
        else if (a == "--clients") clients = std::stoi(v);
        else if (a == "--players") players = std::stoi(v);
        else if (a == "--kill") kill_pid = std::stol(v);
        else if (a == "--kill-after") kill_after = std::stoi(v);
        else if (a == "--wait") wait_seconds = std::stod(v);
        else fail("unknown option " + a);
    }
    if (servers.empty() || manifest.empty()) fail("--servers and --manifest are needed");

    std::vector<std::unique_ptr<Run>> runs;
    auto add = [&](bool honest, std::string name, std::vector<std::byte> bytes, Claim claim) {
        auto r = std::make_unique<Run>();
        r->honest = honest;
        r->file = std::move(name);
        r->bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        r->claim = std::move(claim);
        r->player = static_cast<int>(runs.size() / 4) % players;  // a run and its forgeries: one player
        runs.push_back(std::move(r));
    };
    std::ifstream list(manifest);
    for (std::string file; std::getline(list, file);) {
        if (file.empty()) continue;
        std::vector<std::byte> bytes;
        std::string error;
        replay::Replay rp;
        if (!replay::read_file(file, bytes, error) || !replay::decode(bytes, rp, error)) fail(file + ": " + error);
        const auto& s = rp.header.summary;
        Claim claim{s.level, s.result, s.score, s.wave, s.time};
        add(true, file, bytes, claim);
        replay::Replay raised = rp;
        raised.header.summary.score += 1000;
        Claim raised_claim = claim;
        raised_claim.score += 1000;
        add(false, file + " (score raised)", replay::encode(raised), raised_claim);
        replay::Replay moved = rp;
        for (auto& e : moved.events)  // every finger's move 50 units aside
            if (e.kind == hs::HeardInput::Kind::Move) e.x += 400;
        add(false, file + " (an input moved)", replay::encode(moved), claim);
        add(false, file + " (claim raised)", bytes, raised_claim);
    }
    if (runs.empty()) fail("the manifest lists no replays");

    struct Identity {
        std::string id = random_hex(16), secret = random_hex(32);
    };
    std::vector<Identity> ids(players);

    // Every run once, then the rest drawn at random: sent again.
    std::vector<int> order;
    for (int i = 0; i < sendings; ++i) order.push_back(i < static_cast<int>(runs.size()) ? i : -1);
    std::mt19937 rng(12345);
    for (auto& o : order)
        if (o < 0) o = std::uniform_int_distribution<int>(0, static_cast<int>(runs.size()) - 1)(rng);
    std::shuffle(order.begin(), order.end(), rng);

    const auto started = std::chrono::steady_clock::now();
    std::atomic<int> next{0}, sent{0}, retries{0};
    std::atomic<bool> killed{false};
    auto send_one = [&](Run& r, int start_server) {
        RunForm form{ids[r.player].id, ids[r.player].secret, r.claim,
                     std::as_bytes(std::span(r.bytes.data(), r.bytes.size()))};
        std::string body = write_run(form);
        for (int attempt = 0; attempt < 60; ++attempt) {
            const Server& s = servers[(start_server + attempt) % servers.size()];
            httplib::Client http(s.host, s.port);
            http.set_connection_timeout(2);
            http.set_read_timeout(20);
            auto res = http.Post("/v1/runs", body, "application/octet-stream");
            if (!res || res->status >= 500 || res->status == 429) {
                ++retries;
                std::this_thread::sleep_for(std::chrono::milliseconds(res && res->status == 429 ? 200 : 20));
                continue;
            }
            long run = 0;
            if (res->status == 200 || res->status == 202) run = json::parse(res->body)["run"].get<long>();
            std::lock_guard lock(r.m);
            r.runs.push_back(run);
            r.statuses.push_back(res->status);
            return;
        }
        std::lock_guard lock(r.m);
        r.statuses.push_back(0);
    };
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            for (int i; (i = next++) < sendings;) {
                send_one(*runs[order[i]], c + i);
                int done = ++sent;
                if (kill_pid > 0 && done == kill_after && !killed.exchange(true)) {
                    std::printf("killing server %ld after %d sendings\n", kill_pid, done);
                    std::fflush(stdout);
                    ::kill(static_cast<pid_t>(kill_pid), SIGKILL);
                }
            }
        });
    for (auto& t : threads) t.join();
    std::printf("%d sendings of %zu runs from %d clients to %zu servers; %d retried\n", sendings, runs.size(), clients,
                servers.size(), retries.load());

    // Waits for every run to be verified, asking any server that answers.
    auto ask = [&](const std::string& path) -> std::optional<json> {
        for (std::size_t k = 0; k < servers.size() * 3; ++k) {
            httplib::Client http(servers[k % servers.size()].host, servers[k % servers.size()].port);
            http.set_connection_timeout(1);
            if (auto res = http.Get(path); res && res->status < 500 && res->status != 429) return json::parse(res->body);
        }
        return std::nullopt;
    };
    int failures = 0, ranked = 0, refused = 0;
    auto failed = [&](const std::string& why) {
        if (++failures <= 20) std::printf("FAIL %s\n", why.c_str());
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds);
    for (auto& r : runs) {
        if (r->statuses.empty()) continue;
        if (std::count(r->statuses.begin(), r->statuses.end(), 0)) failed(r->file + ": a sending got no answer");
        long first = r->runs.front();
        for (long x : r->runs)
            if (x != first) failed(r->file + ": sent again, it became another run (" + std::to_string(x) + ", not " +
                                   std::to_string(first) + ")");
        if (first == 0) {
            if (r->honest) failed(r->file + ": an honest run was refused at the door (HTTP " +
                                  std::to_string(r->statuses.front()) + ")");
            else ++refused;
            continue;
        }
        std::string state, reason;
        while (std::chrono::steady_clock::now() < deadline) {
            auto j = ask("/v1/runs/" + std::to_string(first));
            if (j && j->contains("state")) state = (*j)["state"], reason = j->value("reason", "");
            if (state == "ranked" || state == "refused") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (r->honest && state != "ranked") failed(r->file + ": an honest run ended " + state + " " + reason);
        if (!r->honest && state != "refused") failed(r->file + ": a forged run ended " + state);
        (state == "ranked" ? ranked : refused) += 1;
    }
    // Each player's board holds the best honest score sent for that level.
    std::map<std::pair<int, std::string>, long> best;
    for (auto& r : runs)
        if (r->honest) best[{r->player, r->claim.level}] = std::max(best[{r->player, r->claim.level}], long(r->claim.score));
    for (auto& [key, score] : best) {
        auto j = ask("/v1/boards/" + key.second + "/players/" + ids[key.first].id + "?around=0");
        long shown = j && j->contains("you") ? (*j)["you"]["value"].get<long>() : -1;
        if (shown != score)
            failed("player " + std::to_string(key.first) + " shows " + std::to_string(shown) + " on " + key.second +
                   ", not " + std::to_string(score));
    }
    std::printf("%d ranked, %d refused, %d failures; every verdict in %.1f s from the first sending\n", ranked,
                refused, failures,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return failures == 0 ? 0 : 1;
}

// The HTTP front on loopback with a SQLite store and its worker pool. The replays here are stand-
// ins read by a verifier of the test's own ("Level1 victory 900 4 40.0" replays to exactly that),
// so these cases are about the front and the queue: who may send, what is refused before it is
// queued, what a client sees, and that the secret is never written to the log.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "scores/server.h"
#include "scores/worker_pool.h"
#include "store_fixture.h"

namespace hs::scores {
namespace {

using nlohmann::json;

// Reads five fields parted by white space and ignores what follows them. Tests use that to send
// different bytes that play the same. It keeps no state between calls, so the pool's workers can
// share one object.
class TextVerifier : public Verifier {
public:
    Replayed verify(std::span<const std::byte> replay) override {
        std::istringstream in(std::string(reinterpret_cast<const char*>(replay.data()), replay.size()));
        Replayed r;
        // A field that is missing or of the wrong type fails the whole read. In "not a replay at
        // all" the first two words pass as level and result, then "replay" is not a number for the
        // score.
        if (!(in >> r.level >> r.result >> r.score >> r.wave >> r.time)) {
            r.reason = "not a replay";
            return r;
        }
        r.ok = true;
        return r;
    }
};

// Each object is a new player with a random id and secret. An impostor is made by giving another's
// id with a fresh secret.
struct Client {
    std::string player = random_hex(16), secret = random_hex(32);
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override { halt(); }

    // Can be called again inside a test to replace the server with one that has other settings.
    // The old server and pool must be gone first, since they refer to the store replaced here. The
    // counter gives each start its own database file, so no runs carry over.
    void start(ServerSettings settings) {
        halt();
        store = open_store("sqlite:" + (dir.path / ("scores" + std::to_string(++opened) + ".db")).string());
        auto log = [this](const std::string& line) {
            // Lines arrive from the server's threads and the pool's workers, so both the append
            // and any read of the text need this lock.
            std::lock_guard lock(log_mutex);
            log_text += line + "\n";
        };
        pool = std::make_unique<WorkerPool>(*store, verifier, PoolSettings{2, 60, 0.05}, log);
        server = std::make_unique<ScoreServer>(*store, pool.get(), std::move(settings), log);
        ASSERT_TRUE(server->bind("127.0.0.1", 0));
        thread = std::thread([this] { server->serve(); });
        http = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        for (int i = 0; i < 100 && !http->Get("/v1/health"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The checks let this run before anything was started, as on the first `start`. The order
    // matters: stop serving, join the thread, stop the workers, then destroy the server before the
    // pool whose pointer it holds.
    void halt() {
        if (server) server->stop();
        if (thread.joinable()) thread.join();
        if (pool) pool->stop();
        server.reset();
        pool.reset();
    }

    httplib::Result send_run(const Client& c, Claim claim, const std::string& replay) {
        // The form only views the bytes of `replay`; they have to stay alive until `write_run` has
        // built the body.
        RunForm f{c.player, c.secret, std::move(claim), std::as_bytes(std::span(replay.data(), replay.size()))};
        return http->Post("/v1/runs", write_run(f), "application/octet-stream");
    }
    // Sends a run whose stand-in replay plays to `played`, and waits for its verdict.
    json verdict(const Client& c, const Claim& claimed, const Claim& played) {
        // With three decimals, `kWin` becomes "Level1 victory 900 4 40.000". Tests that send the
        // same run again or compare a download rely on exactly this text.
        char text[128];
        std::snprintf(text, sizeof text, "%s %s %ld %d %.3f", played.level.c_str(), played.result.c_str(),
                      played.score, played.wave, played.time);
        auto res = send_run(c, claimed, text);
        EXPECT_TRUE(res);
        EXPECT_EQ(res->status, 202) << res->body;
        return wait_for(json::parse(res->body)["run"].get<long>());
    }
    // Polls up to 500 times with 10 ms between, at least 5 s, and returns a null JSON value if no
    // verdict comes.
    json wait_for(long run) {
        for (int i = 0; i < 500; ++i) {
            auto res = http->Get("/v1/runs/" + std::to_string(run));
            auto j = json::parse(res->body);
            if (j["state"] == "ranked" || j["state"] == "refused") return j;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "run " << run << " was never verified";
        return {};
    }
    // Gives an empty string when the body has no "error" field, so a comparison fails without an
    // exception. The body must still be a JSON object.
    std::string error_of(const httplib::Result& res) { return json::parse(res->body).value("error", ""); }

    test::TempDir dir;
    int opened = 0;
    TextVerifier verifier;
    std::unique_ptr<Store> store;
    std::unique_ptr<WorkerPool> pool;
    std::unique_ptr<ScoreServer> server;
    std::thread thread;
    std::unique_ptr<httplib::Client> http;
    // These two are destroyed before the pool and server, whose log function uses them, so
    // TearDown has to halt the threads first.
    std::mutex log_mutex;
    std::string log_text;
};

const Claim kWin{"Level1", "victory", 900, 4, 40};

TEST_F(ServerTest, RanksARunThatReplaysToItsClaimAndRefusesOneThatDoesNot) {
    Client ann;
    auto ranked = verdict(ann, kWin, kWin);
    EXPECT_EQ(ranked["state"], "ranked");

    // The claim is `kWin` in each row and only the played run varies. The defeat row also differs
    // in wave and time, yet its reason must tell of the result.
    struct Case {
        Claim played;
        std::string reason;
    } forged[] = {
        {{"Level1", "victory", 300, 4, 40}, "replays to a score of 300, not the claimed 900"},
        {{"Level1", "defeat", 900, 2, 20}, "replays to defeat, not the claimed victory"},
        {{"Level2", "victory", 900, 4, 40}, "the replay is of Level2, not the claimed Level1"},
        {{"Level1", "victory", 900, 3, 40}, "replays to wave 3, not the claimed 4"},
        {{"Level1", "victory", 900, 4, 55}, "replays to 55.00 s, not the claimed 40.00 s"},
    };
    for (auto& f : forged) {
        auto v = verdict(ann, kWin, f.played);
        EXPECT_EQ(v["state"], "refused");
        EXPECT_NE(v["reason"].get<std::string>().find(f.reason), std::string::npos) << v.dump();
    }
    // With these settings unreadable bytes are still queued and given a run number. The verifier
    // refuses them, and its reason reaches the client unchanged.
    auto garbage = send_run(ann, kWin, "not a replay at all");
    auto v = wait_for(json::parse(garbage->body)["run"].get<long>());
    EXPECT_EQ(v["reason"], "not a replay");

    auto board = json::parse(http->Get("/v1/boards/Level1")->body);
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["value"], 900);
    // The board must point to the honest run itself; the refused ones came from the same player
    // with the same claim.
    EXPECT_EQ(board["entries"][0]["run"], ranked["run"]);
    // A ranked run's replay can be downloaded; a refused one's is gone.
    auto replay = http->Get("/v1/runs/" + std::to_string(ranked["run"].get<long>()) + "/replay");
    EXPECT_EQ(replay->status, 200);
    EXPECT_EQ(replay->body, "Level1 victory 900 4 40.000");
    EXPECT_EQ(http->Get("/v1/runs/" + std::to_string(v["run"].get<long>()) + "/replay")->status, 404);
}

TEST_F(ServerTest, ChecksWhoSendsAndWhatIsSentBeforeQueueing) {
    Client ann, bob;
    ASSERT_EQ(verdict(ann, kWin, kWin)["state"], "ranked");
    // The same text `verdict` just built for `kWin`, so sending it again gives identical bytes.
    std::string replay = "Level1 victory 900 4 40.000";

    Client impostor{ann.player, random_hex(32)};
    // The extra space makes the bytes new, so the 403 can only come from the wrong secret and not
    // from a repeated replay.
    auto wrong = send_run(impostor, kWin, replay + " ");
    EXPECT_EQ(wrong->status, 403);
    EXPECT_EQ(error_of(wrong), "the secret does not match this player");

    auto again = send_run(ann, kWin, replay);
    EXPECT_EQ(again->status, 200) << "a replay sent again is the same run";
    EXPECT_EQ(json::parse(again->body)["state"], "ranked");
    // Bob's own id and secret are fine; the conflict is that these bytes already belong to Ann's
    // run.
    auto stolen = send_run(bob, kWin, replay);
    EXPECT_EQ(stolen->status, 409);

    auto bad = http->Post("/v1/runs", "henstorm-run 1\nplayer zz\n\n", "application/octet-stream");
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(error_of(bad).find("no \"secret\""), std::string::npos);
    // 3 << 20 is 3,145,728 bytes, over the server's limit for a body. The ASSERT comes first
    // because a connection dropped during the upload would leave no response to read.
    auto huge = http->Post("/v1/runs", std::string(3u << 20, 'x'), "application/octet-stream");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    EXPECT_EQ(http->Get("/v1/runs/999")->status, 404);
    EXPECT_EQ(http->Get("/v1/boards/Level41")->status, 404);
    EXPECT_EQ(http->Get("/v1/boards/Level1?top=1000")->status, 400);
    // The one accepted run was finished before the bad requests, so a run waiting here would have
    // come from one of them.
    EXPECT_EQ(store->count_runs("queued") + store->count_runs("verifying"), 0);
}

TEST_F(ServerTest, NamesShowOnTheBoardsAndRanksAreTold) {
    Client ann, bob;
    auto name = [&](const Client& c, const std::string& n) {
        return http->Post("/v1/players", write_name(NameForm{c.player, c.secret, n}), "application/octet-stream");
    };
    // Ann has sent no run yet, so setting a name is enough to register her. It also fixes her
    // secret, which is why the same id with another secret gets 403 below.
    EXPECT_EQ(name(ann, "安")->status, 200);
    EXPECT_EQ(name(ann, "line\nbreak")->status, 400);
    EXPECT_EQ(name(Client{ann.player, random_hex(32)}, "Mallory")->status, 403);
    verdict(ann, kWin, kWin);
    Claim better{"Level1", "victory", 1200, 4, 38};
    verdict(bob, better, better);

    auto top = json::parse(http->Get("/v1/boards/level-score?top=5")->body);
    ASSERT_EQ(top["entries"].size(), 2u);
    EXPECT_EQ(top["entries"][1]["name"], "安");
    EXPECT_EQ(top["entries"][0]["name"], "#" + bob.player.substr(0, 6)) << "an unnamed player";
    EXPECT_FALSE(top["entries"][0].contains("player")) << "player ids are not listed";

    auto ranks = json::parse(http->Get("/v1/players/" + ann.player + "/ranks")->body);
    EXPECT_EQ(ranks["boards"]["level-score"]["rank"], 2);
    // Ann and Bob have each won one level, so they tie and share rank 1 here, though Bob's 1200
    // puts Ann's 900 second by score.
    EXPECT_EQ(ranks["boards"]["levels"]["rank"], 1);
    EXPECT_FALSE(ranks["boards"].contains("endless-wave"));
    auto around = json::parse(http->Get("/v1/boards/Level1/players/" + ann.player + "?around=3")->body);
    EXPECT_EQ(around["you"]["rank"], 2);
    // Up to three neighbours are asked for on either side, but only two players are on the board.
    EXPECT_EQ(around["entries"].size(), 2u);
}

TEST_F(ServerTest, LimitsTheRatePerPlayerAndPerAddress) {
    ServerSettings s;
    // The second number is the burst. The first is the refill per minute, slow enough that no
    // token comes back while the test runs.
    s.per_player = {1, 3};
    s.per_address = {1, 5};
    start(s);
    Client ann, bob;
    std::vector<int> ann_status, bob_status;
    // The trailing number makes each replay's bytes differ, so none counts as a repeat, and the
    // verifier ignores it.
    for (int i = 0; i < 4; ++i)
        ann_status.push_back(send_run(ann, kWin, "Level1 victory 900 4 40 " + std::to_string(i))->status);
    EXPECT_EQ(ann_status, (std::vector<int>{202, 202, 202, 429}));
    for (int i = 0; i < 2; ++i)
        bob_status.push_back(send_run(bob, kWin, "Level1 victory 900 4 40 b" + std::to_string(i))->status);
    // Ann's four sendings, the refused one included, took four of the address's five tokens. Bob's
    // first takes the fifth, so his second is refused although his own bucket still has two.
    EXPECT_EQ(bob_status, (std::vector<int>{202, 429})) << "the address's burst of 5 is spent";
    EXPECT_EQ(http->Get("/v1/boards/Level1")->status, 200) << "reads have their own limit";
}

TEST_F(ServerTest, NeverLogsTheSecret) {
    Client ann;
    // The run plays to 1 and not the claimed 900, so a refusal gets logged. Finding that word
    // below shows the log was really captured, without which the missing secret would prove
    // nothing.
    verdict(ann, kWin, Claim{"Level1", "victory", 1, 4, 40});
    send_run(Client{ann.player, random_hex(32)}, kWin, "x");
    http->Post("/v1/players", write_name(NameForm{ann.player, ann.secret, "Ann"}), "application/octet-stream");
    std::lock_guard lock(log_mutex);
    EXPECT_NE(log_text.find("refused"), std::string::npos) << log_text;
    EXPECT_EQ(log_text.find(ann.secret), std::string::npos);
    // Looking for the first 16 characters as well catches a log line that holds the secret cut
    // short.
    EXPECT_EQ(log_text.find(ann.secret.substr(0, 16)), std::string::npos);
}

}  // namespace
}  // namespace hs::scores

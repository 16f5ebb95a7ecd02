// The server with the real verifier on real runs: replays the headless driver recorded with the
// bot playing, and forged copies of them (a raised score, an input moved, another version or
// content, a claim that is not the recording's). Only the honest run enters the boards, and its
// replay can be downloaded and played again.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "replay/format.h"
#include "replay/store.h"
#include "scores/replay_verifier.h"
#include "scores/server.h"
#include "scores/worker_pool.h"
#include "store_fixture.h"

namespace hs::scores {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A run of `level` played by the bot on seed `seed`, as the driver recorded it.
std::vector<std::byte> recorded_run(const std::string& level, int seed) {
    // The folder is deleted when this function returns, so the recording is read into memory
    // before then. It starts empty, which means a replay found in it can only come from this run.
    test::TempDir data;
    std::string cmd = std::string(HENSTORM_SIM) + " --data " + data.path.string() + " --seed " + std::to_string(seed) +
                      " -e 'load " + level + "; autoplay on; wait 90' > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<std::byte> bytes;
    std::string error;
    // Failures here are EXPECTs because a function that returns a value cannot use ASSERT. If the
    // driver or the read fails, the bytes still come back, and SetUp stops on an empty recording.
    EXPECT_TRUE(replay::read_file(replay::best_run_path(replay::replays_dir(data.path), level), bytes, error)) << error;
    return bytes;
}

// Decodes the replay, lets `edit` change the structure and encodes it again. The result is a
// well-formed file, so the server has to refuse it for what it says, not for broken encoding.
template <class Edit>
std::vector<std::byte> edited(const std::vector<std::byte>& bytes, Edit edit) {
    replay::Replay r;
    std::string error;
    EXPECT_TRUE(replay::decode(bytes, r, error)) << error;
    edit(r);
    return replay::encode(r);
}

// Builds the claim from the header's own summary, so sending it with the same bytes passes the
// check of claim against record.
Claim claim_of(const std::vector<std::byte>& bytes) {
    replay::ReplayInfo info;
    std::string error;
    EXPECT_TRUE(replay::read_info(bytes, info, error)) << error;
    return Claim{info.claimed.level, info.claimed.result, info.claimed.score, info.claimed.wave, info.claimed.time};
}

class RealReplays : public ::testing::Test {
protected:
    // The recording is made once for the suite, because the driver has to play a whole run to make
    // it. The tests share it, so they must edit copies and leave these bytes alone.
    static void SetUpTestSuite() { honest = new std::vector<std::byte>(recorded_run("Level1", 7)); }
    static void TearDownTestSuite() { delete honest; }

    void SetUp() override {
        ASSERT_FALSE(honest->empty());
        // The tests below depend on a win: a defeat would not count as a level done, and the ranks
        // expected of the honest run would be missing.
        ASSERT_EQ(claim_of(*honest).result, "victory") << "the bot wins Level1 on this seed";
        store = open_store("sqlite:" + (dir.path / "scores.db").string());
        verifier = make_replay_verifier(HENSTORM_CONTENT_DIR);
        ServerSettings settings;
        // The precheck must be in the settings before the server is built from them. It is what
        // answers 422 to the header forgeries below, while runs that pass it go to the pool.
        settings.precheck = replay_precheck(settings.limits, HENSTORM_CONTENT_DIR);
        auto quiet = [](const std::string&) {};
        pool = std::make_unique<WorkerPool>(*store, *verifier, PoolSettings{2, 60, 0.05}, quiet);
        server = std::make_unique<ScoreServer>(*store, pool.get(), settings, quiet);
        // Port 0 lets the system pick a free port, so tests can run side by side. The client can
        // only be made after this, from `port()`.
        ASSERT_TRUE(server->bind("127.0.0.1", 0));
        thread = std::thread([this] { server->serve(); });
        http = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        http->set_read_timeout(30);
        // The serving thread may not be answering yet, so this asks up to 100 times with 10 ms
        // between, about a second of waiting.
        for (int i = 0; i < 100 && !http->Get("/v1/health"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void TearDown() override {
        // Stopping the server makes `serve` return, which lets the join finish; a thread still
        // joinable when destroyed would end the program. The pool stops last, once no request can
        // reach it.
        server->stop();
        thread.join();
        pool->stop();
    }

    // The claim travels beside the replay and is not derived from it, so a test can send one that
    // disagrees with the bytes.
    httplib::Result send(const std::vector<std::byte>& replay, const Claim& claim) {
        RunForm f{player, secret, claim, replay};
        return http->Post("/v1/runs", write_run(f), "application/octet-stream");
    }
    // Expects the run to be queued (202), then polls until it is ranked or refused. It gives up
    // after 600 waits of 50 ms, about 30 s, and returns a null JSON value that matches neither
    // state.
    json verdict(const httplib::Result& res) {
        EXPECT_TRUE(res);
        EXPECT_EQ(res->status, 202) << res->body;
        long run = json::parse(res->body)["run"].get<long>();
        for (int i = 0; i < 600; ++i) {
            auto j = json::parse(http->Get("/v1/runs/" + std::to_string(run))->body);
            if (j["state"] == "ranked" || j["state"] == "refused") return j;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "run " << run << " was never verified";
        return {};
    }

    static std::vector<std::byte>* honest;
    test::TempDir dir;
    std::string player = random_hex(16), secret = random_hex(32);
    // Members are destroyed in reverse order, so the server goes before the pool, and the pool
    // before the verifier and the store that they were given.
    std::unique_ptr<Store> store;
    std::unique_ptr<Verifier> verifier;
    std::unique_ptr<WorkerPool> pool;
    std::unique_ptr<ScoreServer> server;
    std::thread thread;
    std::unique_ptr<httplib::Client> http;
};
std::vector<std::byte>* RealReplays::honest = nullptr;

TEST_F(RealReplays, RanksTheHonestRunAndKeepsItsReplayToWatch) {
    Claim claim = claim_of(*honest);
    auto v = verdict(send(*honest, claim));
    EXPECT_EQ(v["state"], "ranked") << v.dump();
    auto board = json::parse(http->Get("/v1/boards/Level1")->body);
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["value"], claim.score);
    auto ranks = json::parse(http->Get("/v1/players/" + player + "/ranks")->body);
    // With a single ranked victory, the sum over levels equals this run's score and the count of
    // levels done is 1.
    EXPECT_EQ(ranks["boards"]["level-score"]["value"], claim.score);
    EXPECT_EQ(ranks["boards"]["levels"]["value"], 1);

    auto download = http->Get("/v1/runs/" + std::to_string(v["run"].get<long>()) + "/replay");
    ASSERT_EQ(download->status, 200);
    auto bytes = std::as_bytes(std::span(download->body.data(), download->body.size()));
    // The form of `std::equal` with both ends also compares lengths, so a download cut short
    // fails.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), honest->begin(), honest->end()));
    EXPECT_TRUE(replay::verify(bytes, HENSTORM_CONTENT_DIR).ok) << "the downloaded run plays again";
}

TEST_F(RealReplays, RefusesForgedRunsWithTheirReason) {
    const Claim claim = claim_of(*honest);
    // Forgeries whose own record agrees with their claim: only playing them shows the lie.
    auto raised = edited(*honest, [](replay::Replay& r) { r.header.summary.score += 5000; });
    // The header is left as it was, so it still agrees with the claim and the run gets as far as
    // being played. What the moved run scores is not fixed here, so the test asks only for some
    // reason.
    auto moved = edited(*honest, [](replay::Replay& r) {
        for (auto& e : r.events)  // every finger's move 50 units aside
            if (e.kind == HeardInput::Kind::Move) e.x += 400;
    });
    // The claim is raised by the same 5000 as the header, otherwise the precheck would refuse the
    // run before it was played.
    Claim raised_claim = claim;
    raised_claim.score += 5000;
    auto r = verdict(send(raised, raised_claim));
    EXPECT_EQ(r["state"], "refused");
    EXPECT_NE(r["reason"].get<std::string>().find("score " + std::to_string(claim.score)), std::string::npos)
        << "the reason says what the run really scored: " << r.dump();
    auto m = verdict(send(moved, claim));
    EXPECT_EQ(m["state"], "refused");
    EXPECT_FALSE(m["reason"].get<std::string>().empty());

    // Forgeries the header gives away, refused before anything is played.
    struct Case {
        // Each row breaks one thing and is otherwise honest: the claim, the game version, one bit
        // of the content hash, the level, or the last byte of the file.
        std::vector<std::byte> bytes;
        Claim claim;
        std::string reason;
    } cases[] = {
        {*honest, raised_claim, "differs from the replay's own record"},
        {edited(*honest, [](replay::Replay& r) { r.header.game_version = "henstorm 0.9"; }), claim, "another version"},
        {edited(*honest, [](replay::Replay& r) { r.header.content_hash ^= 1; }), claim, "another version"},
        {edited(*honest, [](replay::Replay& r) { r.header.level = "Level2"; }), claim, "is of Level2"},
        {std::vector<std::byte>(honest->begin(), honest->end() - 1), claim, "cannot be read"},
    };
    for (auto& c : cases) {
        auto res = send(c.bytes, c.claim);
        ASSERT_TRUE(res);
        // A 422 comes straight back from the post and gives no run to wait for, so `verdict` is
        // not used here.
        EXPECT_EQ(res->status, 422) << res->body;
        EXPECT_NE(res->body.find(c.reason), std::string::npos) << res->body;
    }
    // Both played forgeries have their verdicts by now, so an empty board is final and not just a
    // queue still at work.
    EXPECT_TRUE(json::parse(http->Get("/v1/boards/Level1")->body)["entries"].empty());
}

}  // namespace
}  // namespace hs::scores

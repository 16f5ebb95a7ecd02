// The game's client of the score server, against a web stand-in that answers as the server
// would: nothing is asked of anyone until an address is set; then the player is made once, each
// recorded run is sent once, in order, a run that could not be sent waits for the next round,
// a refused one is not sent again, the name goes when it changes, and the ranks reach the
// boards card. The secret never reaches the log.
#ifdef HENSTORM_DESKTOP_SERVICES

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "backends/desktop/local_leaderboards.h"
#include "backends/desktop/score_client.h"
#include "keys/keys.h"
#include "services/settings.h"

namespace hs::desktop {
namespace {

namespace fs = std::filesystem;

// Answers by method and path, in the order given; a request with no answer left finds no server.
class ServerStandIn : public Web {
public:
    // One request as the client made it, with the address cut down to its path.
    struct Asked {
        std::string method, path, body;
    };
    // Keyed by method and path, as in "POST /v1/runs". Each request takes the front answer, so two
    // posts to one path can be answered differently.
    std::map<std::string, std::deque<WebResult>> answers;
    std::vector<Asked> asked;
    std::map<int, WebResult> results;
    // Ids start at 1 and are not reused, so a late poll cannot meet another request's result.
    int next = 1;

    static WebResult ok(int status, std::string body) { return WebResult{WebState::Done, std::move(body), {}, {}, status}; }
    // A refusal is Failed but carries a status and the server's body. No server at all is Failed
    // with status 0, and the client must treat the two differently: the first settles a run, the
    // second leaves it waiting.
    static WebResult refused(int status, std::string body) {
        return WebResult{WebState::Failed, std::move(body), {}, "HTTP " + std::to_string(status), status};
    }

    int start(std::string_view url, Kind, Limits) override { return answer("GET", url, ""); }
    int post(std::string_view url, std::string body, std::string_view, Limits) override {
        return answer("POST", url, std::move(body));
    }
    // An id that was cancelled or never given out reads as failed.
    Result poll(int id) override { return results.count(id) ? results[id] : Result{WebState::Failed, {}, {}, "unknown"}; }
    void cancel(int id) override { results.erase(id); }

private:
    int answer(const std::string& method, std::string_view url, std::string body) {
        // Drops the scheme and host, so keys and expectations hold only the path. The address must
        // contain "/v1/", or substr throws.
        std::string path(url.substr(url.find("/v1/")));
        asked.push_back({method, path, std::move(body)});
        auto& q = answers[method + " " + path];
        // The answer when nothing is queued. The result is fixed when the request starts, so the
        // first poll already finds it finished.
        WebResult r{WebState::Failed, {}, {}, "could not connect", 0};
        if (!q.empty()) {
            r = q.front();
            q.pop_front();
        }
        results[next] = r;
        return next++;
    }
};

// Stands in for reading a real replay: five words give the claim, so "Level1 victory 900 4 40" is
// level Level1, a victory, score 900, wave 4, time 40. Text with fewer words, such as "garbage",
// gives no claim and a reason that the client keeps with the run.
std::optional<scores::Claim> text_claim(std::span<const std::byte> replay, std::string* why) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(replay.data()), replay.size()));
    scores::Claim c;
    if (in >> c.level >> c.result >> c.score >> c.wave >> c.time) return c;
    *why = "not a replay";
    return std::nullopt;
}

class ScoreClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("henstorm-client-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "replays");
        prefs = std::make_unique<Preferences>();
        client = std::make_unique<ScoreClient>(web, *prefs, dir.string(), (dir / "services.log").string(), text_claim);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writing an existing name replaces its content, which is how a test makes a better run under
    // the same name.
    void record(const std::string& name, const std::string& text) {
        std::ofstream(dir / "replays" / name, std::ios::binary) << text;
    }
    // Runs the client for `seconds` of host time, a frame at a time.
    void run(double seconds) {
        // The clock carries on from one call to the next, so waits add up across calls without
        // real time passing.
        for (double end = now + seconds; now < end; now += 1.0 / 60) client->tick(now);
    }
    // Also empties the record, so each call reports only what was asked since the last one.
    std::vector<std::string> asked() {
        std::vector<std::string> out;
        for (auto& a : web.asked) out.push_back(a.method + " " + a.path);
        web.asked.clear();
        return out;
    }
    // Holds the player's id, which the client makes in its first round, so use it only after one.
    std::string ranks_path() { return "/v1/players/" + keys::read(*prefs, keys::ScorePlayer) + "/ranks"; }

    fs::path dir;
    ServerStandIn web;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ScoreClient> client;
    double now = 0;
};

TEST_F(ScoreClientTest, AsksNothingOfAnyoneWithoutAnAddress) {
    // The rest of the test means something only while the built-in address is empty.
    ASSERT_TRUE(settings::ScoreServerAddress.empty());
    record("a.replay", "Level1 victory 900 4 40");
    run(600);
    EXPECT_TRUE(web.asked.empty());
    EXPECT_EQ(keys::read(*prefs, keys::ScorePlayer), "") << "no player is made either";
    EXPECT_FALSE(client->active());
}

TEST_F(ScoreClientTest, SendsEachRecordedRunOnceAndLearnsTheRanks) {
    // The stored address takes effect over the built-in one. It ends in a slash here and not in
    // the other tests; both must work.
    keys::write(*prefs, keys::ScoreServer, "http://127.0.0.1:9/");
    record("2026-12-31-1.replay", "Level1 victory 900 4 40");
    record("2026-12-31-2.replay", "Level2 defeat 100 1 10");  // a campaign defeat enters no board
    record("2026-12-31-3.replay", "Level40 defeat 7000 12 400");
    record("2026-12-31-4.replay", "garbage");
    // Two answers for four files: the campaign defeat and the unreadable file are settled without
    // asking the server. Run 7 goes to the first file and run 8 to the third.
    web.answers["POST /v1/runs"] = {ServerStandIn::ok(202, R"({"run": 7, "state": "queued"})"),
                                    ServerStandIn::ok(202, R"({"run": 8, "state": "queued"})")};
    web.answers["GET /v1/runs/7"] = {ServerStandIn::ok(200, R"({"run": 7, "state": "ranked"})")};
    web.answers["GET /v1/runs/8"] = {ServerStandIn::ok(200, R"({"run": 8, "state": "refused", "reason": "no"})")};
    run(1);
    std::string player = keys::read(*prefs, keys::ScorePlayer);
    EXPECT_TRUE(scores::player_id_problem(player).empty()) << player;
    EXPECT_TRUE(scores::secret_problem(keys::read(*prefs, keys::ScoreSecret)).empty());
    // This could not be queued earlier, because the path needs the player id made by the first
    // round.
    web.answers["GET " + ranks_path()] = {ServerStandIn::ok(200, R"({"boards": {"levels": {"rank": 3, "value": 1}}})")};
    run(1);
    // The round began before the ranks were set up: the next round brings them.
    EXPECT_EQ(asked(), (std::vector<std::string>{"POST /v1/runs", "POST /v1/runs", "GET /v1/runs/7", "GET /v1/runs/8",
                                                 "GET " + ranks_path()}));
    EXPECT_EQ(client->sent("2026-12-31-1.replay")->state, "ranked");
    EXPECT_EQ(client->sent("2026-12-31-3.replay")->state, "refused");
    EXPECT_EQ(client->sent("2026-12-31-4.replay")->reason, "not a replay");
    // Ranked, refused, unreadable and boardless runs all count as settled.
    EXPECT_EQ(client->waiting(), 0);
    // A level's best run written again under the same name is a new run to send.
    record("2026-12-31-1.replay", "Level1 victory 1200 4 38");
    EXPECT_EQ(client->waiting(), 1);
    // The server answers "ranked" at once, so no later round has to ask how run 9 went.
    web.answers["POST /v1/runs"] = {ServerStandIn::ok(202, R"({"run": 9, "state": "ranked"})")};
    client->sync_soon();
    run(1);
    EXPECT_EQ(asked().front(), "POST /v1/runs");
    EXPECT_EQ(client->sent("2026-12-31-1.replay")->run, 9);

    client->sync_soon();
    run(1);
    EXPECT_EQ(asked(), (std::vector<std::string>{"GET " + ranks_path()})) << "nothing is sent twice";
    ASSERT_TRUE(client->rank(settings::LeaderboardLevels));
    // Only one ranks answer was queued and the latest round's question got none, so this also
    // shows that a failed question keeps the rank already known.
    EXPECT_EQ(client->rank(settings::LeaderboardLevels)->rank, 3);
    // A board the server did not mention has no rank, rather than a rank of 0.
    EXPECT_FALSE(client->rank(settings::LeaderboardEndlessWave));

    // What was sent is remembered across launches.
    ScoreClient again(web, *prefs, dir.string(), {}, text_claim);
    // This client has not ticked, so what it knows can come only from what the first one stored.
    EXPECT_EQ(again.sent("2026-12-31-1.replay")->run, 9);
    EXPECT_EQ(again.waiting(), 0);
    std::ifstream log(dir / "services.log");
    std::string text((std::istreambuf_iterator<char>(log)), {});
    // Shows that the log was really written, without which the check for the secret would prove
    // nothing.
    EXPECT_NE(text.find("run 7"), std::string::npos);
    EXPECT_EQ(text.find(keys::read(*prefs, keys::ScoreSecret)), std::string::npos);
}

TEST_F(ScoreClientTest, KeepsRunsOfflineUntilTheServerAnswersAndDropsRefusedOnes) {
    keys::write(*prefs, keys::ScoreServer, "http://127.0.0.1:9");
    record("a.replay", "Level1 victory 900 4 40");
    record("b.replay", "Level3 victory 2000 6 68");
    run(1);  // no server: the round ends at the first run
    EXPECT_EQ(asked(), (std::vector<std::string>{"POST /v1/runs"}));
    EXPECT_EQ(client->waiting(), 2);
    // With the second already run this stops one second short of the retry time; the run(3) below
    // then passes it by two.
    run(ScoreClient::kRetrySeconds - 2);
    EXPECT_TRUE(asked().empty()) << "it waits before trying again";

    // The 409 goes to a.replay and the 202 to b.replay. Unlike a missing server, a refusal does
    // not end the round, so the second run still goes out.
    web.answers["POST /v1/runs"] = {ServerStandIn::refused(409, R"({"error": "this replay was sent by another player"})"),
                                    ServerStandIn::ok(202, R"({"run": 3, "state": "queued"})")};
    run(3);
    EXPECT_EQ(client->sent("a.replay")->state, "refused");
    EXPECT_EQ(client->sent("a.replay")->reason, "this replay was sent by another player");
    EXPECT_EQ(client->sent("b.replay")->run, 3);
    EXPECT_EQ(client->waiting(), 0);
}

TEST_F(ScoreClientTest, SendsTheNameWhenItChanges) {
    keys::write(*prefs, keys::ScoreServer, "http://127.0.0.1:9");
    keys::write(*prefs, keys::ScoreName, " 小鸡 ");
    web.answers["POST /v1/players"] = {ServerStandIn::ok(200, R"({"name": "小鸡"})"),
                                       ServerStandIn::ok(200, R"({"name": "Ann"})")};
    run(1);
    ASSERT_FALSE(web.asked.empty());
    EXPECT_EQ(web.asked.front().path, "/v1/players");
    // The line breaks on both sides show that the spaces around the stored name were trimmed
    // before it was sent.
    EXPECT_NE(web.asked.front().body.find("\nname 小鸡\n"), std::string::npos);
    // Called only to empty the record before the next round.
    asked();
    client->sync_soon();
    run(1);
    for (auto& a : asked()) EXPECT_NE(a, "POST /v1/players") << "the same name is not sent again";
    keys::write(*prefs, keys::ScoreName, "Ann");
    client->sync_soon();
    run(1);
    // The name goes first in its round.
    EXPECT_EQ(asked().front(), "POST /v1/players");
}

// A name chosen while the server cannot be reached goes with a later round.
TEST_F(ScoreClientTest, ANameChosenOfflineIsSentLater) {
    keys::write(*prefs, keys::ScoreServer, "http://127.0.0.1:9");
    // The emoji takes four bytes in UTF-8 and must reach the server whole.
    keys::write(*prefs, keys::ScoreName, "小鸡🐔");
    run(1);
    EXPECT_EQ(asked(), std::vector<std::string>{"POST /v1/players"}) << "no answer: the round ends there";
    web.answers["POST /v1/players"] = {ServerStandIn::ok(200, R"({"name": "小鸡🐔"})")};
    run(ScoreClient::kRetrySeconds + 1);
    ASSERT_FALSE(web.asked.empty());
    EXPECT_EQ(web.asked.front().path, "/v1/players");
    EXPECT_NE(web.asked.front().body.find("\nname 小鸡🐔\n"), std::string::npos);
}

TEST_F(ScoreClientTest, TheBoardsCardShowsTheGlobalRanksAndAsksForARound) {
    keys::write(*prefs, keys::ScoreServer, "http://127.0.0.1:9");
    record("a.replay", "Level1 victory 900 4 40");
    web.answers["POST /v1/runs"] = {ServerStandIn::ok(202, R"({"run": 1, "state": "ranked"})")};
    // Settles a.replay and makes the player id that the ranks path below needs.
    run(1);
    web.answers["GET " + ranks_path()] = {
        ServerStandIn::ok(200, R"({"boards": {"level-score": {"rank": 12, "value": 900}}})")};
    record("b.replay", "Level2 victory 900 5 60");  // recorded after the round: waits for the next
    web.answers["POST /v1/runs"] = {ServerStandIn::ok(202, R"({"run": 2, "state": "ranked"})")};

    TextTable texts;
    ASSERT_TRUE(texts.load(std::string(HENSTORM_CONTENT_DIR) + "/strings"));
    Clock clock;
    auto overlay = std::make_shared<Overlay>(clock, &texts);
    LocalLeaderboards boards(overlay, (dir / "leaderboards.json").string(), {});
    std::vector<std::pair<std::string, std::string>> titles;
    for (auto& t : settings::LeaderboardTitles) titles.emplace_back(t.id, t.title_key);
    boards.name_boards(titles);
    // Ownership moves to the boards and the fixture's pointer becomes null, so run() must not be
    // called from here on; boards.tick() drives the client instead.
    auto* global = client.release();
    boards.use_global_boards(std::unique_ptr<GlobalBoards>(global));
    boards.sign_in();
    // The 900 on the card is this local score; only the rank beside it comes from the server.
    boards.submit(settings::LeaderboardLevelScore, 900);
    boards.show_boards();
    // The one run still waiting is b.replay.
    EXPECT_EQ(overlay->board_lines.back(), "全球排行 · 待上传 1 局");
    asked();
    for (int i = 0; i < 120; ++i) boards.tick(now += 1.0 / 60);  // the card asked for a round now
    EXPECT_EQ(asked(), (std::vector<std::string>{"POST /v1/runs", "GET " + ranks_path()}));
    // The lines are built when the card is shown, so it has to be shown again to pick up the new
    // rank, and once more after the language changes.
    boards.show_boards();
    EXPECT_EQ(overlay->board_lines[0], "关卡分数   900   全球第 12 名");
    // No score was submitted for this board and the server gave no rank, so a dash stands in for
    // both.
    EXPECT_EQ(overlay->board_lines[1], "已达关卡   -");
    texts.set_language(Language::English);
    boards.show_boards();
    EXPECT_EQ(overlay->board_lines[0], "Level Score   900   World #12");
    EXPECT_EQ(overlay->board_lines[1], "Levels Reached   -");
}

}  // namespace
}  // namespace hs::desktop

#endif  // HENSTORM_DESKTOP_SERVICES

// Both stores behind one interface, run through the same cases: players and their secrets'
// hashes, the queue of runs (claims, leases that lapse, a claim lost), and the boards a ranked
// run moves.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "scores/boards.h"
#include "store_fixture.h"

namespace hs::scores {
namespace {

// Each case runs once per store kind, on a fresh store, so both kinds must give the same results.
class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        address = test::fresh_store_address(GetParam(), dir);
        // A skip in SetUp also keeps the test body from running, so no case touches the `store`
        // that was left null.
        if (address.empty()) GTEST_SKIP() << "no PostgreSQL server to test on (HENSTORM_TEST_PG)";
        store = open_store(address);
    }

    // Registers player `n` and returns the id, which is `n` in hexadecimal padded with zeros to 32
    // digits; the buffer's 33rd place is for the terminator. The store is given only the hash of
    // the secret.
    std::string player(int n, std::string name = "") {
        char id[33];
        std::snprintf(id, sizeof id, "%032x", n);
        store->add_player(Player{id, secret_hash("s" + std::to_string(n)), std::move(name)});
        return id;
    }

    // Queues a run and verifies it at once, ranked or refused.
    long play(const std::string& who, Claim c, std::string_view refusal = "") {
        // The counter makes the bytes new on each call, so playing the same claim twice gives two
        // runs and not a repeat.
        std::string replay = who + c.level + std::to_string(c.score) + std::to_string(++sent);
        auto bytes = std::as_bytes(std::span(replay.data(), replay.size()));
        auto s = store->submit(who, c, sha256_hex(bytes), bytes);
        auto job = store->claim(60);
        EXPECT_TRUE(job);
        // Holds only if nothing else is queued, so a test must not leave a run of its own waiting
        // when it calls `play`.
        EXPECT_EQ(job->id, s.run);
        // An empty refusal ranks the run; any other text refuses it and becomes its reason.
        EXPECT_TRUE(store->finish(*job, refusal));
        return s.run;
    }

    // -1 stands for no entry on the board; the scores, waves and counts used in these tests are
    // above zero.
    long value(std::string_view board, const std::string& who) {
        auto e = store->entry(board, who);
        return e ? e->value : -1;
    }

    // Declared before the store, so it is destroyed after it and the database is closed before its
    // folder is removed.
    test::TempDir dir;
    std::string address;
    std::unique_ptr<Store> store;
    int sent = 0;
};

TEST_P(StoreTest, KeepsTheFirstSecretHashOfAPlayer) {
    auto first = store->add_player(Player{std::string(32, 'a'), "hash-1", ""});
    auto again = store->add_player(Player{std::string(32, 'a'), "hash-2", "Mallory"});
    EXPECT_EQ(first.secret_hash, "hash-1");
    // Adding a known player changes nothing and returns the row already stored, so a caller can
    // compare its own hash with the first one. The name sent the second time is dropped as well.
    EXPECT_EQ(again.secret_hash, "hash-1");
    EXPECT_EQ(again.name, "");
    // Text goes in as a value, never as SQL.
    store->rename(std::string(32, 'a'), "x'); DROP TABLE runs;--");
    EXPECT_EQ(store->player(std::string(32, 'a'))->name, "x'); DROP TABLE runs;--");
    // Counting reads the runs table, so this also shows that the table is still there.
    EXPECT_EQ(store->count_runs("queued"), 0);
    EXPECT_FALSE(store->player(std::string(32, 'b')));
}

TEST_P(StoreTest, QueuesEachReplayOnceAndHandsEachRunToOneClaim) {
    auto ann = player(1), bob = player(2);
    std::string replay = "the same bytes";
    auto bytes = std::as_bytes(std::span(replay.data(), replay.size()));
    Claim c{"Level1", "victory", 900, 4, 40};
    auto first = store->submit(ann, c, sha256_hex(bytes), bytes);
    auto again = store->submit(ann, c, sha256_hex(bytes), bytes);
    auto stolen = store->submit(bob, c, sha256_hex(bytes), bytes);
    // Ownership goes by the bytes alone. Changing the claim does not let Bob send Ann's replay,
    // and he gets run 0 with her id as owner.
    auto stolen_raised = store->submit(bob, Claim{"Level1", "victory", 5000, 4, 40}, sha256_hex(bytes), bytes);
    EXPECT_TRUE(first.fresh);
    EXPECT_FALSE(again.fresh);
    EXPECT_EQ(again.run, first.run);
    EXPECT_EQ(stolen.owner, ann);
    EXPECT_EQ(stolen_raised.owner, ann);
    EXPECT_EQ(stolen_raised.run, 0);
    // Four sendings so far, but only Ann's first was queued.
    EXPECT_EQ(store->count_runs("queued"), 1);
    // The same replay with another claim is a sending of its own, verified on its own: an honest
    // run is not shut out by a forged claim sent first.
    auto raised = store->submit(ann, Claim{"Level1", "victory", 5000, 4, 40}, sha256_hex(bytes), bytes);
    EXPECT_TRUE(raised.fresh);
    EXPECT_NE(raised.run, first.run);
    // Two runs are waiting and the claim must take the older one. Otherwise the raised claim would
    // be ranked here and the checks of both states below would fail.
    EXPECT_TRUE(store->finish(*store->claim(60), "")) << "the first sending";

    auto job = store->claim(60);
    ASSERT_TRUE(job);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(job->replay.data()), job->replay.size()), replay);
    EXPECT_EQ(job->claim.score, 5000);
    EXPECT_FALSE(store->claim(60)) << "a claimed run is not handed out again while its lease holds";
    EXPECT_EQ(store->run(raised.run)->state, "verifying");
    EXPECT_TRUE(store->finish(*job, "the run replays to a score of 900, not the claimed 5000"));
    // An empty refusal would rank the run, so this also checks that a late finish cannot turn a
    // refusal into a ranking.
    EXPECT_FALSE(store->finish(*job, "")) << "a run is finished once";
    EXPECT_EQ(store->run(raised.run)->state, "refused");
    EXPECT_EQ(store->run(first.run)->state, "ranked");
    EXPECT_EQ(store->ranked_replay(first.run)->size(), replay.size());
    // The same bytes were sent claiming 900 and 5000; only the claim that was ranked reaches the
    // board.
    EXPECT_EQ(value("Level1", ann), 900);
}

TEST_P(StoreTest, ALapsedClaimGoesToTheNextAndTheFirstCannotFinish) {
    auto ann = player(1);
    std::string replay = "bytes";
    auto bytes = std::as_bytes(std::span(replay.data(), replay.size()));
    store->submit(ann, Claim{"Level40", "defeat", 5000, 9, 300}, sha256_hex(bytes), bytes);
    // A lease of 0.2 s followed by a sleep of 0.4 s leaves it lapsed by the time of the next
    // claim.
    auto stalled = store->claim(0.2);
    ASSERT_TRUE(stalled);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    auto next = store->claim(60);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, stalled->id);
    // Both jobs carry the same run id, so the store must tell one claim from another, not just
    // check that the run is being verified. This is tried while the second lease still holds.
    EXPECT_FALSE(store->finish(*stalled, "")) << "the stalled claim lost the run";
    EXPECT_TRUE(store->finish(*next, ""));
    // The run's wave, 9, is what this board ranks, and a defeat counts on the endless level.
    EXPECT_EQ(value(kEndlessWaveBoard, ann), 9);
}

TEST_P(StoreTest, ARefusedRunKeepsItsReasonAndNoReplayAndMovesNoBoard) {
    auto ann = player(1);
    long run = play(ann, Claim{"Level2", "victory", 99999, 5, 64}, "the run replays to a score of 3100, not 99999");
    auto row = store->run(run);
    EXPECT_EQ(row->state, "refused");
    EXPECT_EQ(row->reason, "the run replays to a score of 3100, not 99999");
    // The run's row stays with its reason, but the replay is not to be had.
    EXPECT_FALSE(store->ranked_replay(run));
    EXPECT_EQ(value("Level2", ann), -1);
    EXPECT_EQ(value(kLevelScoreBoard, ann), -1);
}

TEST_P(StoreTest, RankedRunsRaiseTheBoardsTheyFeed) {
    auto ann = player(1, "Ann");
    long l1 = play(ann, Claim{"Level1", "victory", 1000, 4, 40});
    play(ann, Claim{"Level2", "victory", 2000, 5, 60});
    play(ann, Claim{"Level1", "victory", 800, 4, 45});  // worse: keeps the record
    EXPECT_EQ(value("Level1", ann), 1000);
    EXPECT_EQ(store->entry("Level1", ann)->run, l1);
    // 1000 for Level1 plus 2000 for Level2; the later 800 adds nothing because each level counts
    // its best score only.
    EXPECT_EQ(value(kLevelScoreBoard, ann), 3000);
    EXPECT_EQ(value(kLevelsBoard, ann), 2);
    play(ann, Claim{"Level1", "victory", 1500, 4, 39});
    // Raising Level1 from 1000 to 1500 moves the sum by the difference, 500, while the number of
    // levels done stays at 2.
    EXPECT_EQ(value(kLevelScoreBoard, ann), 3500);
    EXPECT_EQ(value(kLevelsBoard, ann), 2);

    // Endless: the furthest wave and the best score, which may come from different runs.
    play(ann, Claim{"Level40", "defeat", 7000, 12, 400});
    play(ann, Claim{"Level40", "defeat", 9000, 10, 380});
    EXPECT_EQ(value(kEndlessWaveBoard, ann), 12);
    EXPECT_EQ(value(kEndlessScoreBoard, ann), 9000);
    // If the endless run were counted, the sum would be 3500 + 9000 = 12500.
    EXPECT_EQ(value(kLevelScoreBoard, ann), 3500) << "the endless level is not a campaign level";
    EXPECT_EQ(store->entry("Level1", ann)->name, "Ann");
}

// A ranked run keeps its replay while it holds a record or a standing on some board; the replays
// of runs beaten since are dropped, the other players' untouched.
TEST_P(StoreTest, KeepsTheReplaysOfRunsOnABoardOnly) {
    auto ann = player(1), bob = player(2);
    // Asks whether a run's replay can still be fetched; the run's row and verdict remain either
    // way.
    auto kept = [&](long run) { return store->ranked_replay(run).has_value(); };
    long bob_run = play(bob, Claim{"Level1", "victory", 100, 4, 40});
    long first = play(ann, Claim{"Level1", "victory", 1000, 4, 40});
    long worse = play(ann, Claim{"Level1", "victory", 800, 4, 45});
    long best = play(ann, Claim{"Level1", "victory", 1500, 4, 39});
    EXPECT_FALSE(kept(worse)) << "never held a record";
    EXPECT_TRUE(kept(best));
    // `best` took over the Level1 record and the score sum, but it did not raise the number of
    // levels done. That entry still points to `first`, so its replay has to stay.
    EXPECT_TRUE(kept(first)) << "still the run that made one level done";
    long level2 = play(ann, Claim{"Level2", "victory", 2000, 5, 60});
    // Level2 raises the count from 1 to 2 and moves that entry to the new run, which leaves
    // `first` on no board.
    EXPECT_FALSE(kept(first)) << "two levels done now stand on the second level's run";
    EXPECT_TRUE(kept(best));
    EXPECT_TRUE(kept(level2));
    long lost = play(ann, Claim{"Level3", "defeat", 300, 2, 20});
    EXPECT_FALSE(kept(lost)) << "a defeat enters no board";
    EXPECT_EQ(store->run(lost)->state, "ranked") << "its verdict stays";

    // Endless: the furthest wave and the best score from different runs are both kept.
    long far = play(ann, Claim{"Level40", "defeat", 7000, 12, 400});
    long rich = play(ann, Claim{"Level40", "defeat", 9000, 10, 380});
    long short_run = play(ann, Claim{"Level40", "defeat", 100, 2, 30});
    EXPECT_TRUE(kept(far));
    EXPECT_TRUE(kept(rich));
    // Wave 2 and score 100 beat neither the 12 of `far` nor the 9000 of `rich`.
    EXPECT_FALSE(kept(short_run));
    EXPECT_TRUE(kept(bob_run)) << "another player's runs are not touched";
    EXPECT_EQ(store->entry("Level1", ann)->run, best);
}

TEST_P(StoreTest, RanksShareTiesAndListTheNeighbours) {
    // Scores 500, 400, 400, 300, 200, 100: ranks 1, 2, 2, 4, 5, 6; equal scores in the order reached.
    std::vector<std::string> who;
    // Played out of order on purpose, so the board has to sort them. Player 0 reaches 400 before
    // player 3 does, which settles how the tie is listed.
    for (long s : {400, 500, 300, 400, 200, 100}) {
        who.push_back(player(static_cast<int>(who.size()) + 1));
        play(who.back(), Claim{"Level3", "victory", s, 6, 68});
    }
    auto top = store->top("Level3", 10);
    ASSERT_EQ(top.size(), 6u);
    std::vector<long> ranks, values;
    for (auto& e : top) ranks.push_back(e.rank), values.push_back(e.value);
    // A rank is one more than the number of players with a higher score: 300 has three above it
    // and so is 4th, and no one is 3rd.
    EXPECT_EQ(ranks, (std::vector<long>{1, 2, 2, 4, 5, 6}));
    EXPECT_EQ(values, (std::vector<long>{500, 400, 400, 300, 200, 100}));
    EXPECT_EQ(top[1].player, who[0]) << "the earlier of two equal scores stands first";
    // The limit counts entries and not ranks, so it cuts between the two players who share rank 2.
    EXPECT_EQ(store->top("Level3", 2).size(), 2u);

    auto around = store->around("Level3", who[3], 2);  // the second 400
    std::vector<std::string> ids;
    for (auto& e : around) ids.push_back(e.player);
    // Two places on either side of the player asked for, by position in the list: 500 and the
    // earlier 400 above, 300 and 200 below.
    EXPECT_EQ(ids, (std::vector<std::string>{who[1], who[0], who[3], who[2], who[4]}));
    auto first = store->around("Level3", who[1], 2);
    // At the top there is no one above, and the missing places are not made up from below: the
    // player and two others.
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(first.front().player, who[1]);
    auto last = store->around("Level3", who[5], 1);
    EXPECT_EQ(last.size(), 2u);
    EXPECT_EQ(last.back().player, who[5]);
    // A player without an entry has no neighbours, so the list is empty and not an error; a board
    // without entries acts the same.
    EXPECT_TRUE(store->around("Level3", std::string(32, 'f'), 2).empty());
    EXPECT_TRUE(store->top("Level9", 10).empty());
}

TEST_P(StoreTest, ClaimsFromManyThreadsTakeEachRunOnce) {
    auto ann = player(1);
    constexpr int kRuns = 60;
    // All runs are queued before a thread starts, so a claim that comes back empty means the work
    // is done.
    for (int i = 0; i < kRuns; ++i) {
        std::string replay = "run " + std::to_string(i);
        auto bytes = std::as_bytes(std::span(replay.data(), replay.size()));
        store->submit(ann, Claim{"Level1", "victory", 100 + i, 4, 40}, sha256_hex(bytes), bytes);
    }
    std::mutex m;
    // A multiset keeps duplicates, so a run handed to two threads shows up as a difference in size
    // from the plain set below.
    std::multiset<long> taken;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            while (auto job = store->claim(60)) {
                // Finishing happens outside the lock, which guards only `taken`, so the threads
                // really do compete inside the store.
                EXPECT_TRUE(store->finish(*job, ""));
                std::lock_guard lock(m);
                taken.insert(job->id);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken.size(), static_cast<std::size_t>(kRuns));
    EXPECT_EQ(std::set<long>(taken.begin(), taken.end()).size(), taken.size());
    EXPECT_EQ(store->count_runs("ranked"), kRuns);
    // Scores run from 100 to 159. The runs may finish in any order, so the board must keep the
    // highest and not the latest.
    EXPECT_EQ(value("Level1", ann), 100 + kRuns - 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(StoreOpen, ANonDatabaseFileIsRefusedWithAReason) {
    test::TempDir dir;
    auto path = dir.path / "not.db";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("this is not a database, it is a text file long enough to have a header", f);
    // Closing writes the buffered text out, so the file has its contents before the store opens
    // it.
    std::fclose(f);
    try {
        // SQLite does not read a file when it is opened, only on first use, so `open_store` has to
        // touch the contents before it returns for this to be noticed here.
        open_store("sqlite:" + path.string());
        FAIL() << "opened a text file as a store";
    } catch (const std::runtime_error& e) {
        // Another type of exception would pass this handler and fail the test, so callers can rely
        // on catching `std::runtime_error`.
        EXPECT_NE(std::string(e.what()).find("not a score database"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace hs::scores

// The data folder's replays: the last ten runs and each level's best, and a full disk that
// leaves every file already saved as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>

#include "replay/format.h"
#include "replay/store.h"
#include "replay_fixture.h"

namespace replay {
namespace {

namespace fs = std::filesystem;

// Each a run of its own: the store takes two files with the same start for the same run saved again.
Replay run_of(const std::string& level, const std::string& result, int score, int events = 50) {
    static uint64_t runs = 0;
    Replay r;
    r.header.random_state = ++runs;
    r.header.level = level;
    r.header.summary.result = result;
    r.header.summary.score = score;
    for (int i = 0; i < events; ++i) {
        Event e;
        e.frame = static_cast<uint32_t>(i);
        r.events.push_back(e);
    }
    return r;
}

int score_in(const std::string& path) {
    std::vector<std::byte> bytes;
    std::string error;
    Replay r;
    if (!read_file(path, bytes, error) || !decode(bytes, r, error, true)) return -1;
    return r.header.summary.score;
}

std::map<std::string, std::vector<std::byte>> files_in(const fs::path& dir) {
    std::map<std::string, std::vector<std::byte>> out;
    for (auto& e : fs::directory_iterator(dir)) {
        std::string error;
        read_file(e.path(), out[e.path().filename().string()], error);
    }
    return out;
}

TEST(ReplayStore, KeepsTheLastTenAndEachLevelsBest) {
    auto dir = testing::fresh_dir("store");
    struct Sent {
        const char* level;
        const char* result;
        int score;
    };
    // Level1: a victory beats any defeat whatever its score; then the higher score.
    const Sent sent[] = {{"Level1", "defeat", 9000}, {"Level1", "victory", 500}, {"Level1", "defeat", 9999},
                         {"Level1", "victory", 800}, {"Level1", "victory", 700}, {"Level2", "defeat", 100},
                         {"Level2", "defeat", 50},   {"Level1", "victory", 10},  {"Level1", "victory", 20},
                         {"Level1", "victory", 30},  {"Level1", "victory", 40},  {"Level1", "victory", 60}};
    std::string error;
    for (auto& s : sent) ASSERT_FALSE(store_run(dir, run_of(s.level, s.result, s.score), "", error).empty()) << error;

    auto recent = recent_runs(dir);
    ASSERT_EQ(recent.size(), kRecentRuns);
    EXPECT_EQ(score_in(recent.front()), 60) << "newest first";
    EXPECT_EQ(score_in(recent.back()), 9999) << "the two oldest went";
    EXPECT_EQ(score_in(best_run_path(dir, "Level1")), 800);
    EXPECT_EQ(score_in(best_run_path(dir, "Level2")), 100);
    EXPECT_EQ(best_run_path(dir, "Level3"), "");
    fs::remove_all(dir);
}

// The disk fills up: files cannot grow past a few bytes, as on a full disk. The run is not
// saved and says why; every replay saved before is byte for byte what it was, no half-written
// file is left, and saving works again once there is room.
TEST(ReplayStore, AFullDiskLosesNoSavedReplay) {
    auto dir = testing::fresh_dir("full");
    std::string error;
    for (int i = 0; i < 10; ++i) ASSERT_FALSE(store_run(dir, run_of("Level1", "victory", 100 + i), "", error).empty());
    const auto before = files_in(dir);

    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);  // a write past the limit fails with EFBIG instead
    rlimit was{};
    getrlimit(RLIMIT_FSIZE, &was);
    rlimit full = was;
    full.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &full);
    std::string path = store_run(dir, run_of("Level1", "victory", 5000, 400), "", error);
    setrlimit(RLIMIT_FSIZE, &was);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(path, "");
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(files_in(dir), before) << "nothing saved before was touched, no temporary file left";

    error.clear();
    path = store_run(dir, run_of("Level1", "victory", 5000, 400), "", error);
    EXPECT_FALSE(path.empty()) << error;
    EXPECT_EQ(score_in(best_run_path(dir, "Level1")), 5000);
    EXPECT_EQ(recent_runs(dir).size(), kRecentRuns);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace replay

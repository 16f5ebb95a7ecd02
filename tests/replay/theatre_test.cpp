// Watching a replay in the game: it plays the run on the game's own engine, and nothing it does
// reaches the player's records, coins or progress, in memory or on disk.
#include <gtest/gtest.h>

#include <sstream>

#include "driver/driver.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "replay/recorder.h"
#include "replay/store.h"
#include "replay/theatre.h"
#include "replay/verify.h"
#include "replay_fixture.h"

namespace replay {
namespace {

TEST(ReplayTheatre, WatchingTheRunJustWonKeepsThePlayersDataAsItWas) {
    const auto data = testing::fresh_dir("theatre");
    hs::driver::DriverOptions opt;
    opt.data_dir = data.string();
    std::ostringstream out;
    hs::driver::Driver driver(opt, out);
    hs::Engine& e = driver.engine();
    Recorder recorder(e, replays_dir(data).string(), content_hash(HENSTORM_CONTENT_DIR));
    Theatre theatre(e, &recorder, replays_dir(data).string());
    EXPECT_FALSE(theatre.has_last_run());
    ASSERT_EQ(driver.run_script("pref GOLD int 500; load Level1; autoplay on;"
                                "until shown GameManager/Canvas/Victory 120; wait 1; autoplay off")
                  .code,
              0);
    const int gold = hs::keys::read(e.prefs(), hs::keys::GOLD);
    ASSERT_GT(gold, 500);  // the victory paid
    // The player's data has moved on since (other runs, a purchase): a replay must leave it so.
    e.prefs().set_int("GOLD", 12345);
    e.prefs().set_int("HighScore_1", 99999);
    e.prefs().flush();
    const int done = hs::keys::read(e.prefs(), hs::keys::TotalLevelDone);
    ASSERT_TRUE(theatre.has_last_run());
    EXPECT_TRUE(theatre.has_best_run("Level1"));
    EXPECT_FALSE(theatre.has_best_run("Level2"));

    theatre.watch_last_run();
    EXPECT_TRUE(theatre.watching());
    EXPECT_EQ(theatre.run().result, "victory");
    long frames = 0;
    theatre.set_speed(4);
    while (!theatre.ended() && frames < 20000) frames += theatre.step();
    ASSERT_TRUE(theatre.ended());
    EXPECT_NEAR(frames, static_cast<long>(recorder.last_run().header.frames), 4);
    EXPECT_EQ(theatre.step(), 0);  // it stands at its end
    EXPECT_EQ(e.scenes().current(), "Level1");
    // The replayed victory paid into the store it plays on, starting from the run's 500.
    EXPECT_EQ(hs::keys::read(e.prefs(), hs::keys::GOLD), gold);
    EXPECT_EQ(recorder.last_run().header.level, "Level1");  // nothing new was recorded

    EXPECT_LT(e.prefs().get_int("HighScore_1"), 99999);

    theatre.back();
    EXPECT_FALSE(theatre.watching());
    EXPECT_EQ(hs::keys::read(e.prefs(), hs::keys::GOLD), 12345);
    EXPECT_EQ(e.prefs().get_int("HighScore_1"), 99999);
    EXPECT_EQ(hs::keys::read(e.prefs(), hs::keys::TotalLevelDone), done);
    e.frame(1.0f / 60);
    EXPECT_EQ(e.scenes().current(), "Loading");  // back leads to the map through the loading screen
    EXPECT_EQ(e.prefs().get_string("scenesname"), "Map_Level");
    e.prefs().flush();
    // On disk: what the player had, the replay's own writes never reached the file.
    hs::Preferences file((data / "prefs.db").string());
    EXPECT_EQ(file.get_int("GOLD"), 12345);
    EXPECT_EQ(file.get_int("HighScore_1"), 99999);
}

TEST(ReplayTheatre, AFileThatCannotBeWatchedSaysWhy) {
    const auto data = testing::fresh_dir("theatre-bad");
    hs::driver::DriverOptions opt;
    std::ostringstream out;
    hs::driver::Driver driver(opt, out);
    Theatre theatre(driver.engine(), nullptr, replays_dir(data).string());
    std::string error;
    EXPECT_FALSE(theatre.watch_file((data / "missing.hsr").string(), error));
    EXPECT_NE(error.find("missing.hsr"), std::string::npos) << error;
    Replay rp = testing::record("load Level1; frames 10").run;
    rp.header.level = "Level77";
    std::string ignored;
    ASSERT_TRUE(write_atomically(data / "odd.hsr", encode(rp), ignored));
    EXPECT_FALSE(theatre.watch_file((data / "odd.hsr").string(), error));
    EXPECT_NE(error.find("no level Level77"), std::string::npos) << error;
    EXPECT_FALSE(theatre.watching());
    EXPECT_EQ(theatre.step(), -1);
}

}  // namespace
}  // namespace replay

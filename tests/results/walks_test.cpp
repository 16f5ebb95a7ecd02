// The end-to-end walks of tests/results/*.sim, run through the driver here as well, so the
// first win's stored best and coins can be checked against the run the walk printed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "driver/driver.h"
#include "keys/keys.h"
#include "results/victory.h"

namespace hs::driver {
namespace {

std::string read_walk(const char* name) {
    std::ifstream in(std::string(HENSTORM_SOURCE_DIR) + "/tests/results/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ResultsWalks, TheFirstWinStoresItsTotalAsTheBestAndPaysTheLevelsCoins) {
    std::ostringstream out;
    Driver driver(DriverOptions{}, out);
    Outcome r = driver.run_script(read_walk("first_win.sim"));
    ASSERT_EQ(r.code, 0) << r.message;
    std::istringstream printed(out.str());
    int score = -1, time = -1;
    printed >> score >> time;
    ASSERT_GT(score, 0);
    ASSERT_GT(time, 0);
    const Preferences& prefs = driver.engine().prefs();
    EXPECT_EQ(keys::read_high_score(prefs, 1), 2 * score - 10 * time);
    EXPECT_EQ(keys::read(prefs, keys::GOLD), Victory::coin_reward(1, score));
}

}  // namespace
}  // namespace hs::driver

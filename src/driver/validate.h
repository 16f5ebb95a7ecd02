// Level validation: plays a level scene headless with the autoplay bot, untouchable or not,
// and reports its waves, the game time to victory, and what holds back a wave that does not
// clear in time (a chicken parked out of reach, a path that never ends, a spawner that never
// hands off). A second use plays a level touchable over several seeds: how often the bot
// wins is the level's difficulty figure.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace hs::driver {

struct ValidateOptions {
    std::string content_dir;  // empty: the built-in content folder
    uint64_t seed = 1;
    double step = 1.0 / 60.0;
    bool untouchable = true;
    double wave_limit = 150;    // game seconds from a group's showing to its clear
    double level_limit = 1200;  // game seconds for the whole level
};

struct WaveResult {
    double shown_at = -1;    // game seconds since the scene started; -1 never shown
    double cleared_at = -1;  // when the run state's wave moved past it; -1 never
};

struct LevelResult {
    std::string scene;
    int waves = 0;      // the level's number of wave groups
    bool won = false;   // the victory panel came up
    bool lost = false;  // the run ended in a defeat
    double time = 0;    // game seconds from the scene's start to the victory panel, or played
    int clock = 0;      // the run state's own clock (whole seconds)
    int score = 0;
    int waves_cleared = 0;
    std::vector<WaveResult> wave_results;
    std::string problem;  // why the level was not finished; empty when won
};

// Plays one level to its victory panel, its defeat, or a limit.
LevelResult play_level(const std::string& scene, const ValidateOptions& options);

// Every scene file named Level followed by a number, in the order of the numbers.
std::vector<std::string> level_scenes(const std::string& content_dir);

struct WinRate {
    std::string scene;
    int runs = 0, wins = 0;
    double mean_time = 0;            // over the runs won
    std::vector<int> lost_at_wave;   // per lost run, the wave (1-based) it was lost in
    std::vector<std::string> stuck;  // runs that neither won nor lost, with the reason
};

// Plays a level touchable `runs` times, seeds first_seed, first_seed + 1, …
WinRate win_rate(const std::string& scene, int runs, ValidateOptions options);

void print_result(std::ostream& out, const LevelResult& r);
void print_win_rate(std::ostream& out, const WinRate& w);

}  // namespace hs::driver

// henstorm-sim: runs a script against the game headless, at a fixed step.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/driver.h"
#include "backends/headless/validate.h"

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: henstorm-sim [--data DIR] [--seed N] [--step SECONDS] [-e 'CMD; CMD' | SCRIPT | -]\n"
        "       henstorm-sim --validate [--wave-limit SECONDS] [SCENE...]\n"
        "       henstorm-sim --winrate RUNS [--seed FIRST] [SCENE...]\n"
        "Runs the game headless. Commands: load SCENE, wait SECONDS, frames N, until shown PATH [S],\n"
        "until scene NAME [S], tap PATH, touch X Y, drag X Y, release, back, host METHOD TEXT,\n"
        "get PATH[.Component.field], set PATH.Component.field VALUE, call PATH.Component.Op [ARG...],\n"
        "pref KEY [int|float|string VALUE], expect ..., dump, echo TEXT, autoplay on|off, untouchable on|off.\n"
        "Exit status: 0 done, 1 a failed until or expect, 2 a script error.\n"
        "--validate plays each level (every Level* scene when none is named) untouchable with the bot and\n"
        "reports its waves and the time to victory; exit 1 when a level cannot be finished.\n"
        "--winrate plays each level RUNS times touchable, seeds FIRST and on, and counts the wins.\n",
        to);
}

// Plays the named levels (or every level) and prints what came of them.
int check_levels(const hs::headless::DriverOptions& opt, std::vector<std::string> scenes, int winrate_runs,
                 double wave_limit) {
    hs::headless::ValidateOptions v;
    v.content_dir = opt.content_dir;
    v.seed = opt.seed;
    v.step = opt.step;
    if (wave_limit > 0) v.wave_limit = wave_limit;
    if (scenes.empty()) scenes = hs::headless::level_scenes(opt.content_dir);
    if (scenes.empty()) {
        std::fprintf(stderr, "henstorm-sim: no level scenes found\n");
        return 2;
    }
    int code = 0;
    for (const std::string& scene : scenes) {
        if (winrate_runs > 0) {
            hs::headless::print_win_rate(std::cout, hs::headless::win_rate(scene, winrate_runs, v));
        } else {
            hs::headless::LevelResult r = hs::headless::play_level(scene, v);
            hs::headless::print_result(std::cout, r);
            if (!r.won) code = 1;
        }
        std::cout.flush();
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    hs::headless::DriverOptions opt;
    std::string script;
    bool have_script = false;
    bool validate = false;
    int winrate_runs = 0;
    double wave_limit = 0;
    std::vector<std::string> scenes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "henstorm-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--data") {
            opt.data_dir = value();
        } else if (a == "--content") {
            opt.content_dir = value();
        } else if (a == "--seed") {
            opt.seed = std::strtoull(value().c_str(), nullptr, 10);
        } else if (a == "--step") {
            opt.step = std::atof(value().c_str());
            if (!(opt.step > 0 && opt.step <= 1)) {
                std::fprintf(stderr, "henstorm-sim: --step must be in (0, 1] seconds\n");
                return 2;
            }
        } else if (a == "--validate") {
            validate = true;
        } else if (a == "--winrate") {
            winrate_runs = std::atoi(value().c_str());
            if (winrate_runs < 1) {
                std::fprintf(stderr, "henstorm-sim: --winrate needs a number of runs of 1 or more\n");
                return 2;
            }
        } else if (a == "--wave-limit") {
            wave_limit = std::atof(value().c_str());
            if (!(wave_limit > 0)) {
                std::fprintf(stderr, "henstorm-sim: --wave-limit must be positive seconds\n");
                return 2;
            }
        } else if (a == "-e") {
            script = value();
            have_script = true;
        } else if (a == "-") {
            std::ostringstream ss;
            ss << std::cin.rdbuf();
            script = ss.str();
            have_script = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "henstorm-sim: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else if (validate || winrate_runs > 0) {
            scenes.push_back(a);
        } else {
            std::ifstream f(a);
            if (!f) {
                std::fprintf(stderr, "henstorm-sim: cannot read %s\n", a.c_str());
                return 2;
            }
            std::ostringstream ss;
            ss << f.rdbuf();
            script = ss.str();
            have_script = true;
        }
    }
    if (validate || winrate_runs > 0) return check_levels(opt, scenes, winrate_runs, wave_limit);
    if (!have_script) {
        usage(stderr);
        return 2;
    }
    hs::headless::Driver driver(opt, std::cout);
    hs::headless::Outcome r = driver.run_script(script);
    std::cout.flush();
    if (r.code != 0) std::fprintf(stderr, "henstorm-sim: %s\n", r.message.c_str());
    return r.code;
}

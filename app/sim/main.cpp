// henstorm-sim: runs a script against the game headless, at a fixed step.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/validate.h"
#include "replay/recorder.h"
#include "replay/store.h"
#include "replay/verify.h"
#include "platform/text_table.h"

namespace {

namespace fs = std::filesystem;

void usage(std::FILE* to) {
    std::fputs(
        "usage: henstorm-sim [--data DIR] [--seed N] [--step SECONDS] [--language zh|en] [-e 'CMD; CMD' | SCRIPT | -]\n"
        "       henstorm-sim --validate [--wave-limit SECONDS] [SCENE...]\n"
        "       henstorm-sim --winrate RUNS [--seed FIRST] [SCENE...]\n"
        "       henstorm-sim --verify FILE...\n"
        "Runs the game headless. Commands: load SCENE, wait SECONDS, frames N, until shown PATH [S],\n"
        "until scene NAME [S], tap PATH, touch X Y, drag X Y, release, back, key space, host METHOD TEXT,\n"
        "get PATH[.Component.field], set PATH.Component.field VALUE, call PATH.Component.Op [ARG...],\n"
        "pref KEY [int|float|string VALUE], expect ..., dump, echo TEXT, autoplay on|off, untouchable on|off.\n"
        "Exit status: 0 done, 1 a failed until or expect, 2 a script error.\n"
        "--validate plays each level (every Level* scene when none is named) untouchable with the bot and\n"
        "reports its waves and the time to victory; exit 1 when a level cannot be finished.\n"
        "--winrate plays each level RUNS times touchable, seeds FIRST and on, and counts the wins.\n"
        "A script's level runs are recorded into DATA/replays/ (best per level, the last ten).\n"
        "--language plays the script in that language (Chinese by default; nothing is stored).\n"
        "--verify plays each replay again and checks every second's state hash; exit 1 at the first\n"
        "that does not verify (a desync, a damaged file, another version or content).\n",
        to);
}

// A whole number from `lo` to `hi` in decimal, nothing else.
bool parse_whole(const std::string& s, unsigned long long lo, unsigned long long hi, unsigned long long& out) {
    // The digits are checked first because strtoull would skip leading blanks and turn "-1" into
    // the largest value. Twenty characters are enough for the largest 64-bit number; longer text
    // is refused even if it is only leading zeros.
    if (s.empty() || s.size() > 20 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    // strtoull sets errno on overflow but never clears it, so an old error must be wiped first.
    // Twenty nines pass the length test and are refused here.
    errno = 0;
    out = std::strtoull(s.c_str(), nullptr, 10);
    return errno == 0 && out >= lo && out <= hi;
}

// Refuses trailing text, "inf", "nan" and overflow such as "1e999", but lets zero and negative
// numbers through, so each caller checks its own range. The empty string needs its own test,
// because strtod then stops at the terminator as if all had been read.
bool parse_seconds(const std::string& s, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0' && errno == 0 && std::isfinite(out);
}

// std::exit does not destroy main's local objects, so call this only before a Driver exists, as
// main does.
[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "henstorm-sim: %s\n", message.c_str());
    std::exit(2);
}

// SIGINT, SIGTERM and SIGHUP stop the run after the current frame, so that the driver's
// temporary folder is removed as on a normal exit; the exit status then tells the signal.
volatile std::sig_atomic_t g_signal = 0;
// Runs inside a signal handler, so it may only do what is allowed there: set the flag and ask the
// driver to stop. The number is stored first, so that it is known by the time the run winds down.
void on_signal(int sig) {
    g_signal = sig;
    hs::driver::interrupt();
}

// Restores the default action and raises the signal again, so that the calling shell sees a death
// by signal. Neither destructors nor output flushes run after that, so clean up and flush before
// calling it. The 128 + signal value (130 for SIGINT) is reached only if the raise did not end the
// process.
int finish(int code) {
    if (g_signal != 0) {
        std::signal(g_signal, SIG_DFL);
        std::raise(g_signal);
        return 128 + g_signal;
    }
    return code;
}

// Plays the named levels (or every level) and prints what came of them.
int check_levels(const hs::driver::DriverOptions& opt, std::vector<std::string> scenes, int winrate_runs,
                 double wave_limit) {
    hs::driver::ValidateOptions v;
    v.content_dir = opt.content_dir;
    v.seed = opt.seed;
    v.step = opt.step;
    // Zero stands for "not given" and leaves the limit that ValidateOptions starts with.
    if (wave_limit > 0) v.wave_limit = wave_limit;
    if (scenes.empty()) scenes = hs::driver::level_scenes(opt.content_dir);
    if (scenes.empty()) {
        std::fprintf(stderr, "henstorm-sim: no level scenes found\n");
        return 2;
    }
    // Every name must be a scene, before any is played.
    const fs::path dir = fs::path(opt.content_dir.empty() ? std::string(HENSTORM_CONTENT_DIR) : opt.content_dir) / "scenes";
    // Looks for each name among the folder's own .json files, ignoring letter case, so "level1"
    // finds Level1.json. One bad name stops the whole batch with status 2.
    for (const std::string& scene : scenes) {
        std::error_code ec;
        bool found = false;
        // The error_code forms do not throw: a folder that cannot be read ends the loop and is
        // reported as a scene not found.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end && !found; it.increment(ec)) {
            const std::string stem = it->path().stem().string();
            // The sizes must be compared first, since std::equal reads as many characters from
            // scene as stem has.
            found = it->path().extension() == ".json" && stem.size() == scene.size() &&
                    std::equal(stem.begin(), stem.end(), scene.begin(), [](char a, char b) {
                        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
        }
        if (!found) {
            std::fprintf(stderr, "henstorm-sim: no scene named '%s' in %s\n", scene.c_str(), dir.c_str());
            return 2;
        }
    }
    int code = 0;
    for (const std::string& scene : scenes) {
        // Leaves the loop between levels after a signal; finish() in main then replaces the
        // status.
        if (hs::driver::interrupted()) break;
        // Losses are what this mode counts, so they leave the status at 0. It also takes
        // precedence when --validate is given as well.
        if (winrate_runs > 0) {
            hs::driver::print_win_rate(std::cout, hs::driver::win_rate(scene, winrate_runs, v));
        } else {
            hs::driver::LevelResult r = hs::driver::play_level(scene, v);
            hs::driver::print_result(std::cout, r);
            // A lost level sets the status but does not stop the loop, so the remaining levels are
            // still reported.
            if (!r.won) code = 1;
        }
        std::cout.flush();
    }
    return code;
}

// Plays each replay again and prints what it did; stops at the first that does not verify.
int verify_files(const hs::driver::DriverOptions& opt, const std::vector<std::string>& files) {
    const fs::path content = opt.content_dir.empty() ? fs::path(HENSTORM_CONTENT_DIR) : fs::path(opt.content_dir);
    for (const std::string& file : files) {
        // This 1 stands only if no signal was caught; otherwise finish() ends the process by that
        // signal.
        if (hs::driver::interrupted()) return 1;
        std::vector<std::byte> bytes;
        std::string error;
        if (!replay::read_file(file, bytes, error)) {
            std::printf("%s: cannot read: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        const replay::Verdict v = replay::verify(bytes, content);
        const replay::RunSummary& r = v.replayed;
        // The figures come from the run as replayed, and they are printed for a failed check too,
        // followed by the reason. A replay with no level name shows "?".
        std::printf("%s: %s %s, score %d, time %.1f s, wave %d: %s\n", file.c_str(), r.level.empty() ? "?" : r.level.c_str(),
                    r.result.c_str(), r.score, r.time, r.wave, v.ok ? "every second matched" : v.reason.c_str());
        // Shows each verdict before the next replay starts, and before finish() can end the
        // process without flushing.
        std::fflush(stdout);
        if (!v.ok) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    hs::driver::DriverOptions opt;
    std::string script;
    // Kept apart from the text because an empty script is still a script. The sources -e, "-" and
    // a file all write the same string, so the last one given wins.
    bool have_script = false;
    bool validate = false, verify = false;
    int winrate_runs = 0;
    double wave_limit = 0;
    std::optional<hs::Language> language;  // the script's language; Chinese by default, never stored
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
            const std::string v = value();
            unsigned long long seed;
            if (!parse_whole(v, 0, UINT64_MAX, seed)) usage_error("--seed '" + v + "': a whole number of 0 or more");
            opt.seed = seed;
        } else if (a == "--step") {
            const std::string v = value();
            // parse_seconds has already written opt.step when the range is checked; a bad value
            // goes no further because usage_error does not return.
            if (!parse_seconds(v, opt.step) || !(opt.step > 0 && opt.step <= 1))
                usage_error("--step '" + v + "': must be in (0, 1] seconds");
        } else if (a == "--language") {
            const std::string v = value();
            if (!hs::language_from_code(v)) usage_error("--language '" + v + "': zh or en");
            language = hs::language_from_code(v);
        } else if (a == "--validate") {
            validate = true;
        } else if (a == "--verify") {
            verify = true;
        } else if (a == "--winrate") {
            const std::string v = value();
            unsigned long long runs;
            if (!parse_whole(v, 1, 100000, runs)) usage_error("--winrate '" + v + "': a number of runs from 1 to 100000");
            // The cast cannot overflow, as parse_whole has limited the value to 100000.
            winrate_runs = static_cast<int>(runs);
        } else if (a == "--wave-limit") {
            const std::string v = value();
            if (!parse_seconds(v, wave_limit) || !(wave_limit > 0 && wave_limit <= 3600))
                usage_error("--wave-limit '" + v + "': must be positive seconds, at most 3600");
        } else if (a == "-e") {
            script = value();
            have_script = true;
        } else if (a == "-") {
            // Standard input is read to its end right here. This branch must stay ahead of the
            // next one, which treats anything else starting with a dash as an unknown option.
            std::ostringstream ss;
            ss << std::cin.rdbuf();
            script = ss.str();
            have_script = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "henstorm-sim: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else if (validate || winrate_runs > 0 || verify) {
            // The mode option has to come before the names: "--validate Level1" names a scene,
            // while "Level1 --validate" tries to read Level1 as a script file. With --verify the
            // same list holds replay files.
            scenes.push_back(a);
        } else {
            std::error_code ec;
            // Asked before opening, because on some systems opening a folder as a file succeeds.
            if (fs::is_directory(a, ec)) usage_error(a + " is a folder, not a script");
            std::ifstream f(a, std::ios::binary);
            if (!f) usage_error("cannot read " + a);
            std::ostringstream ss;
            ss << f.rdbuf();
            if (f.bad()) usage_error("cannot read " + a);
            script = ss.str();
            have_script = true;
        }
    }
    // Installed after the arguments are read, so Ctrl-C while a script is being typed on standard
    // input still ends the program at once, and before any driver exists.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, on_signal);
    // When several modes are given, --verify comes first, and a script is not run in any of them.
    if (verify) {
        if (scenes.empty()) usage_error("--verify needs replay files");
        return finish(verify_files(opt, scenes));
    }
    if (validate || winrate_runs > 0) return finish(check_levels(opt, scenes, winrate_runs, wave_limit));
    if (!have_script) {
        usage(stderr);
        return 2;
    }
    // Declared outside the block below so that the outcome outlives the driver. The driver must be
    // gone before finish(), which may end the process without running destructors.
    hs::driver::Outcome r;
    {
        hs::driver::Driver driver(opt, std::cout);
        hs::Engine& engine = driver.engine();
        // Set before the recorder is made and the script starts, so the whole run is in one
        // language.
        if (language) engine.texts().set_language(*language);
        // Declared after the driver, so it is destroyed first, while the engine it was given still
        // exists.
        std::unique_ptr<replay::Recorder> recorder;
        // Without a data folder the recorder stays null and the script runs unrecorded.
        if (!engine.config().data_dir.empty())
            recorder = std::make_unique<replay::Recorder>(engine, replay::replays_dir(engine.config().data_dir).string(),
                                                          replay::content_hash(engine.config().content_dir));
        r = driver.run_script(script);
    }
    // finish() may raise a signal, which would lose output still in the buffer.
    std::cout.flush();
    // After a signal the message is left out, since the run was stopped rather than failed.
    if (r.code != 0 && g_signal == 0) std::fprintf(stderr, "henstorm-sim: %s\n", r.message.c_str());
    return finish(r.code);
}

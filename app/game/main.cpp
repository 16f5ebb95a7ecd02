// henstorm: the game on the desktop.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/desktop/app.h"
#include "platform/log.h"
#include "platform/text_table.h"

namespace {

// Takes the stream as a parameter because the text has two uses: --help prints it to stdout and
// exits 0, while an unknown option prints it to stderr and exits 2.
void usage(std::FILE* to) {
    std::fputs(
        "usage: henstorm [--scene NAME] [--data DIR] [--autoplay] [--fullscreen] [--size WxH] [--help]\n"
        "  --scene NAME      open a scene directly instead of the main menu (any letter case)\n"
        "  --replay FILE     watch a replay (the data folder's replays/ holds the last ten runs and\n"
        "                    each level's best): Space pauses, 1/2/4 or Tab set the speed, R restarts,\n"
        "                    Escape goes back to the main menu (or to --scene)\n"
        "  --data DIR        the data folder: preferences (DIR/prefs.db) and screenshots\n"
        "                    (default $XDG_DATA_HOME/henstorm or ~/.local/share/henstorm)\n"
        "  --autoplay        hand the craft to the autoplay bot (a demo; it drags as a finger would)\n"
        "  --fullscreen      start in full screen (F11 switches at any time)\n"
        "  --size WxH        window size in points (default: as it was left, first 540x960;\n"
        "                    at least 360x640)\n"
        "  --content DIR     the content folder (scenes, templates, art, sounds)\n"
        "  --cache DIR       where rendered sounds and art (and the X Compose table, parsed) are kept\n"
        "                    (default $XDG_CACHE_HOME/henstorm or ~/.cache/henstorm)\n"
        "  --score-server URL  send runs to the score server at URL for the global boards, and\n"
        "                    keep it for later launches (\"-\" stops); none is set by default\n"
        "  --name NAME       the name shown on the global boards (1 to 24 characters)\n"
        "  --language L      zh or en: play in that language this time (the settings' choice stays)\n"
        "  --locales LIST    the system's languages, most wanted first, comma-separated (zh-CN,en):\n"
        "                    the first launch chooses from them (default LC_ALL, LC_MESSAGES, LANG)\n"
        "For tests and screenshots:\n"
        "  --frames N        quit after N steps of 1/60 s (game time follows wall time, as in play)\n"
        "  --fixed-steps     one step per drawn frame, so a run is the same on any machine\n"
        "  --screenshot PNG  after the last frame, write it to PNG (takes --fixed-steps with it)\n"
        "  --check-not-blank exit 3 unless the screenshot shows a real picture\n"
        "  --stats           print frame times on exit\n"
        "  --no-vsync        do not wait for the display (with --stats: what a frame costs)\n"
        "  --renderer R      gpu or software (default: software when the machine has no GPU device)\n"
        "  --verbose         also log each event (host messages, adverts, screen views, shares)\n"
        "Keys: drag with the mouse, or steer with the arrows or WASD; arrows and Tab move the\n"
        "focus, Enter presses; Escape is the back key; P pauses, R fires the rocket; F11 toggles\n"
        "full screen. A game controller: stick or d-pad, A presses, B back, Start pause, Y rocket.\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    // A field that no option touches keeps the default from AppOptions. When an option is repeated
    // the last value wins, except for --locales, which appends to the list.
    hs::desktop::AppOptions opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference, so a call moves the argument loop past the value; call it once
        // per option that takes one. The next argument is taken whatever it looks like: "--scene
        // --stats" opens a scene named "--stats". With nothing left it exits with status 2, so
        // callers need no error path.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "henstorm: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // Acts as soon as it is reached, so a bad option earlier on the line is reported first and
        // a later one is never looked at.
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--scene") {
            opt.scene = value();
        } else if (a == "--replay") {
            opt.replay = value();
        } else if (a == "--data") {
            opt.data_dir = value();
        } else if (a == "--cache") {
            opt.cache_dir = value();
        } else if (a == "--content") {
            opt.content_dir = value();
        } else if (a == "--score-server") {
            opt.score_server = value();
        } else if (a == "--name") {
            opt.player_name = value();
        } else if (a == "--language") {
            opt.language = value();
            // Only the check happens here; the option is kept as the text that was typed.
            if (!hs::language_from_code(opt.language)) {
                std::fprintf(stderr, "henstorm: --language wants zh or en\n");
                return 2;
            }
        } else if (a == "--locales") {
            // Records that the option was given, separately from what the list holds.
            opt.locales_set = true;
            std::string list = value();
            // The bound is <= so that the piece after the last comma is kept too. "zh-CN,en" has
            // size 8: the comma at 5 gives "zh-CN" and at = 6, then no comma is found, "en" is
            // added and at = 9 ends the loop. An empty list adds one empty entry, and so does a
            // trailing comma.
            for (std::size_t at = 0; at <= list.size();) {
                std::size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                opt.locales.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (a == "--autoplay") {
            opt.autoplay = true;
        } else if (a == "--fullscreen") {
            opt.fullscreen = true;
        } else if (a == "--size") {
            std::string v = value();
            // sscanf returns 2 only when both numbers were read, so "540" fails and "540x960"
            // passes. It writes straight into opt, which does no harm on a bad value because the
            // program then exits. The range checked here is 1 to 16384 for each side.
            if (std::sscanf(v.c_str(), "%dx%d", &opt.width, &opt.height) != 2 || opt.width < 1 ||
                opt.height < 1 || opt.width > 16384 || opt.height > 16384) {
                std::fprintf(stderr, "henstorm: --size wants WIDTHxHEIGHT, e.g. 540x960\n");
                return 2;
            }
            // Tells a size asked for on the command line from the width and height that opt starts
            // with.
            opt.size_set = true;
        } else if (a == "--frames") {
            char* end = nullptr;
            std::string v = value();
            opt.frames = std::strtol(v.c_str(), &end, 10);
            // strtol leaves end at the first character it could not use, so "60s" stops at the "s"
            // and is refused. An empty value reads as 0 with nothing left over, and it is the <= 0
            // test that refuses it.
            if (!end || *end || opt.frames <= 0) {
                std::fprintf(stderr, "henstorm: --frames wants a positive count\n");
                return 2;
            }
        } else if (a == "--screenshot") {
            opt.screenshot = value();
        } else if (a == "--check-not-blank") {
            opt.check_not_blank = true;
        } else if (a == "--fixed-steps") {
            opt.fixed_steps = true;
        } else if (a == "--stats") {
            opt.stats = true;
        } else if (a == "--renderer") {
            opt.renderer = value();
            if (opt.renderer != "gpu" && opt.renderer != "software") {
                std::fprintf(stderr, "henstorm: --renderer wants gpu or software\n");
                return 2;
            }
        } else if (a == "--no-vsync") {
            opt.vsync = false;
        } else if (a == "--verbose") {
            // Takes effect at once through the logger instead of travelling in opt like the other
            // switches.
            hs::set_log_verbose(true);
        } else {
            std::fprintf(stderr, "henstorm: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    // Checks between options wait until the loop is over, so their order on the command line does
    // not matter. Since --frames accepts positive counts only, 0 or less here means that it was
    // not given.
    if ((!opt.screenshot.empty() || opt.check_not_blank) && opt.frames <= 0) {
        std::fprintf(stderr, "henstorm: --screenshot and --check-not-blank need --frames N\n");
        return 2;
    }
    // Reached with --frames already settled, so --check-not-blank on its own gets the message
    // about --frames first.
    if (opt.check_not_blank && opt.screenshot.empty()) {
        std::fprintf(stderr, "henstorm: --check-not-blank needs --screenshot PNG\n");
        return 2;
    }
    // A picture of frame N is the same picture on any machine.
    if (!opt.screenshot.empty()) opt.fixed_steps = true;
    // Whatever run_game returns becomes the exit status; status 2 is used above for a bad command
    // line.
    return hs::desktop::run_game(opt);
}

// henstorm-sim: runs a script against the game headless, at a fixed step.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "backends/headless/driver.h"

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: henstorm-sim [--data DIR] [--seed N] [--step SECONDS] [-e 'CMD; CMD' | SCRIPT | -]\n"
        "Runs the game headless. Commands: load SCENE, wait SECONDS, frames N, until shown PATH [S],\n"
        "until scene NAME [S], tap PATH, touch X Y, drag X Y, release, back, host METHOD TEXT,\n"
        "get PATH[.Component.field], set PATH.Component.field VALUE, call PATH.Component.Op [ARG...],\n"
        "pref KEY [int|float|string VALUE], expect ..., dump, echo TEXT, autoplay on|off, untouchable on|off.\n"
        "Exit status: 0 done, 1 a failed until or expect, 2 a script error.\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    hs::headless::DriverOptions opt;
    std::string script;
    bool have_script = false;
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

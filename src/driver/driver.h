// The headless driver: runs a script of commands against an engine at a fixed step.
// Used by henstorm-sim, the tests and the level checks.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace hs::driver {

struct DriverOptions {
    std::string data_dir;        // empty: a fresh temporary folder, removed at exit
    std::string content_dir;     // empty: the built-in content folder
    uint64_t seed = 1;
    double step = 1.0 / 60.0;
    long max_frames = 0;  // most frames one command may run; 0: an hour of game time at `step`
    bool memory_store = false;  // preferences in memory only (a fuzzer: no file, no waits on the disk)
};

// What a command or script came to: 0 ok, 1 a failed until/expect, 2 a script error.
struct Outcome {
    int code = 0;
    std::string message;
};

// Asks every running driver to stop after the frame in progress (safe in a signal handler): the
// script then fails with "interrupted" and the driver can clean up as usual.
void interrupt();
bool interrupted();

class Driver {
public:
    explicit Driver(DriverOptions options, std::ostream& out);
    ~Driver();

    Engine& engine() { return *engine_; }
    // Runs one command; output (get, pref, dump) goes to the stream given at construction.
    Outcome run(const std::string& command);
    // Runs a script: commands one per line or separated by ';'; '#' starts a comment.
    // Stops at the first command that does not succeed and names its line.
    Outcome run_script(const std::string& text);
    void step_frames(long n);
    nlohmann::json dump() const;

    bool autoplay() const { return autoplay_; }
    bool untouchable() const { return untouchable_; }
    // Game code hooks these up once the craft and the levels exist.
    std::function<void(bool)> on_autoplay, on_untouchable;

private:
    Outcome until(const std::vector<std::string>& args);
    Outcome member(const std::vector<std::string>& args, bool set);
    Outcome call(const std::vector<std::string>& args);
    Outcome pref(const std::vector<std::string>& args);
    Outcome tap(const std::string& path);
    Outcome expect(const std::vector<std::string>& args);

    DriverOptions options_;
    std::ostream& out_;
    std::string temp_dir_;
    std::string setup_error_;  // why the data folder could not be used; every script fails with it
    std::unique_ptr<Engine> engine_;
    bool autoplay_ = false, untouchable_ = false;
    bool touching_ = false;
};

}  // namespace hs::driver

// Runs a driver script with the recorder on and hands back the replay of its last level run.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "driver/driver.h"
#include "replay/format.h"
#include "replay/recorder.h"
#include "replay/verify.h"

namespace replay::testing {

inline std::filesystem::path fresh_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("henstorm-replay-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct Recorded {
    Replay run;
    std::vector<std::byte> bytes;
    int score = 0;
    std::string saved;  // where the recorder saved it
};

// `dir` empty: the run is kept in memory only.
inline Recorded record(const std::string& script, uint64_t seed = 1, const std::filesystem::path& dir = {}) {
    hs::driver::DriverOptions opt;
    opt.seed = seed;
    std::ostringstream out;
    Recorded r;
    {
        hs::driver::Driver driver(opt, out);
        Recorder recorder(driver.engine(), dir.string(), content_hash(HENSTORM_CONTENT_DIR));
        hs::driver::Outcome o = driver.run_script(script);
        if (o.code != 0) throw std::runtime_error("script failed: " + o.message);
        recorder.end();
        r.run = recorder.last_run();
        r.score = r.run.header.summary.score;
        r.saved = recorder.last_path();
    }
    r.bytes = encode(r.run);
    return r;
}

}  // namespace replay::testing

// Fuzz target for driver scripts: any script runs, stops with a line and a reason, or fails an
// expectation; never a crash or an unbounded wait. `scripts/fuzz.sh driver_script_fuzz 60`.
// A fresh driver per input, at a one-second step so that waits stay short.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs::fuzz::quiet_logs();
    hs::driver::DriverOptions opt;
    opt.data_dir = hs::fuzz::scratch_dir() + "/driver";
    opt.step = 1.0;
    opt.max_frames = 120;
    opt.memory_store = true;  // the store has fuzzers of its own; waits on the disk made this one slow
    std::error_code ec;
    std::filesystem::remove_all(opt.data_dir, ec);
    std::ostringstream out;
    hs::driver::Driver driver(opt, out);
    hs::driver::Outcome r = driver.run_script(std::string(reinterpret_cast<const char*>(data), size));
    hs::fuzz::require(r.code >= 0 && r.code <= 2, "an outcome outside 0..2");
    hs::fuzz::require(r.code == 0 || r.message.rfind("line ", 0) == 0, "a failure that names no line");
    return 0;
}

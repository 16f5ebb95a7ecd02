// Fuzz target for the preference database file: whatever bytes sit in prefs.db, opening the store
// reads what it can (or moves the file aside) and later writes are kept, never a crash.
// `scripts/fuzz.sh prefs_fuzz 60`. Seeds are small stores written by the game's own code.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "platform/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    hs::fuzz::quiet_logs();
    const fs::path dir = fs::path(hs::fuzz::scratch_dir()) / "prefs";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const std::string file = (dir / "prefs.db").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    bool saved = false;
    {
        hs::Preferences prefs(file);
        std::size_t seen = 0;
        prefs.for_each([&](const std::string&, const hs::PrefValue&) { ++seen; });
        hs::fuzz::require(seen == prefs.size(), "for_each and size disagree");
        prefs.set_int("GOLD", 1234);
        prefs.set_string("scenesname", "Main");
        prefs.commit();
        hs::fuzz::require(prefs.get_int("GOLD") == 1234, "a write was not visible");
        saved = prefs.persistent() && !prefs.pending();
    }
    if (saved) {
        // What a store committed must read back after a restart.
        hs::Preferences again(file);
        hs::fuzz::require(again.get_int("GOLD") == 1234 && again.get_string("scenesname") == "Main",
                          "a committed write was lost");
    }
    return 0;
}

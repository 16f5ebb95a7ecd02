// Fuzz target for sound recipes: any text renders a clip or comes back as an error naming the
// file, never a crash, a hang or an unbounded allocation. `scripts/fuzz.sh synth_fuzz 60`.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The lowest supported rate keeps each render short; the limits scale with the rate.
    hs::SynthResult r =
        hs::render_recipe(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", 8000);
    hs::fuzz::require(r.clip.has_value() != !r.error.empty(), "a recipe gave both or neither clip and error");
    hs::fuzz::require(!r.clip || !r.clip->samples.empty(), "a clip without samples");
    hs::fuzz::require(r.error.empty() || r.error.rfind("fuzz.json: ", 0) == 0, "an error that does not name the file");
    return 0;
}

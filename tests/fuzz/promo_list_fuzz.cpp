// Fuzz target for the promotion list: any text is either a list whose games are exactly the
// announced ones, or a rejection with a reason that keeps nothing, never a crash. Built only
// with HENSTORM_FUZZ, e.g.
//   clang++ -std=c++20 -fsanitize=fuzzer,address -DHENSTORM_FUZZ -Isrc
//       tests/fuzz/promo_list_fuzz.cpp <the engine, game and headless sources>
#ifdef HENSTORM_FUZZ

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/loaddatajson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    hs::PromoList list;
    std::string error;
    if (hs::parse_promo_list(text, list, error)) {
        // Exactly the announced games; none for a count below 1.
        if (list.games.size() != std::size_t(list.number > 0 ? list.number : 0)) std::abort();
    } else {
        if (error.empty() || !list.games.empty() || list.number != 0) std::abort();
    }
    return 0;
}

#endif  // HENSTORM_FUZZ

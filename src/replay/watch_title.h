// The title over a replay being watched, in the player's language: that it is a replay, of
// which level as players know it (第4关 / Level 4, or the endless mode), how the run ended and
// its score. It is drawn every frame, so it is written into buffers it keeps: once the longest
// title was made, nothing is allocated for it.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_table.h"
#include "replay/verify.h"

namespace replay {

class WatchTitle {
public:
    // The run's title in the texts' current language; valid until the next call.
    std::string_view text(const hs::TextTable& texts, const RunSummary& run);

private:
    std::string level_, title_;
};

// A level's scene name as a number ("Level4" → 4, "Level40" → 40); 0 for any other name.
int level_number(std::string_view scene);

}  // namespace replay

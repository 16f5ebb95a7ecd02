// The language of the first launch: when the player has never chosen one (no "Language"
// preference), the system's locales choose it and the choice is stored, so later launches keep it
// whatever the system says then. A stored choice is left as it is.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/text_table.h"

namespace hs::desktop {

// The language the game starts in: the stored one, else the one the locales (most wanted first)
// name, which is stored.
inline Language choose_first_language(Engine& engine, const std::vector<std::string>& locales) {
    if (auto stored = language_from_code(engine.prefs().get_string(kLanguagePrefKey))) return *stored;
    const Language chosen = language_for_locales(locales);
    engine.set_language(chosen);
    return chosen;
}

}  // namespace hs::desktop

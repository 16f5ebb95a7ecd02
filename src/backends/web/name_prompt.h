// The page's own way to ask for the player's name, for a touch-only page (a phone), where the
// game's text input cannot raise the on-screen keyboard. Browser build only.
#pragma once

#include <string>
#include <string_view>

namespace hs::web {

// A touch screen is the page's only pointer (no mouse, no trackpad).
bool touch_only_page();
// The browser's prompt, headed `title`, holding `current`; false when the player cancelled it.
bool prompt_name(std::string_view title, std::string_view current, std::string& typed);

}  // namespace hs::web

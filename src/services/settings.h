// Addresses and identifiers the build is configured with, in one place.
#pragma once

#include <string_view>

namespace hs::settings {

// The game's store listing, opened by the main menu's rate button.
inline constexpr std::string_view StoreAddress = "https://play.google.com/store/apps/details?id=com.henstorm.game";

}  // namespace hs::settings

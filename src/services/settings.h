// The game's service settings in one place: identifiers and addresses issued by the services
// the game talks to. Each is an opaque string; empty means the service is not set up.
#pragma once

#include <cstddef>
#include <string_view>

namespace hs::settings {

// The four online leaderboards, by the identifiers the leaderboard service issued.
inline constexpr std::string_view LeaderboardLevelScore = "henstorm_level_score";  // sum of level records
inline constexpr std::string_view LeaderboardLevels = "henstorm_levels";           // campaign levels reached
inline constexpr std::string_view LeaderboardEndlessWave = "henstorm_endless_wave";
inline constexpr std::string_view LeaderboardEndlessScore = "henstorm_endless_score";

// Names a board is shown under where the service lists them (the desktop's local boards), by
// the keys of the player's texts.
struct BoardTitle {
    std::string_view id, title_key;
};
inline constexpr BoardTitle LeaderboardTitles[] = {
    {LeaderboardLevelScore, "boards.level_score"},
    {LeaderboardLevels, "boards.levels"},
    {LeaderboardEndlessWave, "boards.endless_wave"},
    {LeaderboardEndlessScore, "boards.endless_score"},
};

// The score server that keeps the global boards (desktop and browser), e.g.
// "https://scores.example.org". Empty: the game sends nothing anywhere until a player sets one
// (the preference "ScoreServer"; the desktop's --score-server, the page's ?scores=).
inline constexpr std::string_view ScoreServerAddress = "";
// The server's names for the four boards, in the order of LeaderboardTitles.
inline constexpr std::string_view ScoreServerBoards[] = {"level-score", "levels", "endless-wave", "endless-score"};

// The promotion panel: a probe address (any always-reachable page) and the promotion
// server's list ("…/adgame.txt"). Empty: the game makes no network request for it at all
// and the panel stays hidden.
inline constexpr std::string_view PromotionProbeUrl = "";
inline constexpr std::string_view PromotionListUrl = "";
// What a promotion download may take: the list, the icon, and the time for each request.
inline constexpr std::size_t PromotionListMaxBytes = 64u << 10;
inline constexpr std::size_t PromotionIconMaxBytes = 512u << 10;
inline constexpr int PromotionIconMaxSide = 1024;
// How long the icon may take to decode (off the game thread) before it is given up.
inline constexpr double PromotionIconDecodeSeconds = 2;
// A promoted game's name as the panel shows it: a line or two, cut with an ellipsis.
inline constexpr std::size_t PromotionNameMaxChars = 40;
inline constexpr std::size_t PromotionNameMaxLines = 2;
inline constexpr double PromotionDownloadSeconds = 10;

// The game's store listing, opened by the main menu's rate button and named in the text of
// shared screenshots.
inline constexpr std::string_view StoreAddress =
    "https://play.google.com/store/apps/details?id=com.henstorm.game";

}  // namespace hs::settings

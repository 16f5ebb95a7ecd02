// Every preference key the game keeps, with its type, in one place. Components read and
// write the store only through these, so a misspelt key cannot compile.
#pragma once

#include <string>
#include <string_view>

#include "platform/prefs.h"
#include "platform/text_table.h"
#include "platform/ui.h"

namespace hs::keys {

template <class T>
struct Key {
    std::string_view name;
};

template <class T>
T read(const Preferences& p, Key<T> k);
template <>
inline int read(const Preferences& p, Key<int> k) { return p.get_int(k.name); }
template <>
inline float read(const Preferences& p, Key<float> k) { return p.get_float(k.name); }
template <>
inline std::string read(const Preferences& p, Key<std::string> k) { return p.get_string(k.name); }

inline void write(Preferences& p, Key<int> k, int v) { p.set_int(k.name, v); }
inline void write(Preferences& p, Key<float> k, float v) { p.set_float(k.name, v); }
inline void write(Preferences& p, Key<std::string> k, std::string_view v) { p.set_string(k.name, v); }

// Settings and first launch.
inline constexpr Key<int> FirstOnApp{"FirstOnApp"};
inline constexpr Key<int> Music{"Music"};
inline constexpr Key<int> Sound{"Sound"};
inline constexpr Key<int> Vibrate{"Vibrate"};
// 1: no screen shake and no full-screen flashes (the settings' reduce-motion switch).
inline constexpr Key<int> ReduceMotion{"ReduceMotion"};
inline constexpr Key<int> Money{"Money"};
// 1: a press anywhere on the field below the heads-up strip moves the craft by the finger's
// motion (相对拖动); 0 or absent: the craft goes to the finger that grabbed it.
inline constexpr Key<int> RelativeDrag{"RelativeDrag"};
// The player's language, "zh" or "en" (the engine reads it at start; Engine::set_language
// writes it).
inline constexpr Key<std::string> Language{kLanguagePrefKey};
// 1: the heads-up and panel texts are drawn larger (the Text component reads it as it draws).
inline constexpr Key<int> TextSize{kTextSizePrefKey};
// 1: enemy shots in their colour-safe art, a dark outline round a bright core.
inline constexpr Key<int> ColourSafeShots{"ColourSafeShots"};

// Coins, records and unlocks.
inline constexpr Key<int> GOLD{"GOLD"};
inline constexpr Key<int> TotalLevelDone{"TotalLevelDone"};
inline constexpr Key<int> EndLessHighScore{"EndLessHighScore"};
inline constexpr Key<int> HighScoreEL{"HighScoreEL"};
inline constexpr Key<int> WatchAds{"WatchAds"};
inline constexpr Key<int> CountVictory{"CountVictory"};
// "HighScore_" + level number (1 to 32) in decimal.
inline std::string HighScoreName(int level) { return "HighScore_" + std::to_string(level); }
inline int read_high_score(const Preferences& p, int level) { return p.get_int(HighScoreName(level)); }
inline void write_high_score(Preferences& p, int level, int v) { p.set_int(HighScoreName(level), v); }

// Navigation hand-off.
inline constexpr Key<std::string> scenesname{"scenesname"};
inline constexpr Key<int> Level{"Level"};

// Boosts bought in the pre-level shop.
inline constexpr Key<int> Bought{"Bought"};
inline constexpr Key<int> BoughtItem1{"BoughtItem1"};
inline constexpr Key<int> BoughtItem2{"BoughtItem2"};
inline constexpr Key<int> BoughtItem3{"BoughtItem3"};

// Level run.
inline constexpr Key<int> EndLess{"EndLess"};
inline constexpr Key<int> rocket{"rocket"};

// The endless snapshot.
inline constexpr Key<int> SaveScore{"SaveScore"};
inline constexpr Key<int> SaveTime{"SaveTime"};
inline constexpr Key<int> SaveWave{"SaveWave"};
inline constexpr Key<int> SavePower{"SavePower"};
inline constexpr Key<int> SaveHealth{"SaveHealth"};
inline constexpr Key<int> SaveRocket{"SaveRocket"};
inline constexpr Key<int> SaveStype{"SaveStype"};
inline constexpr Key<int> SaveKorbloADS{"SaveKorbloADS"};
inline constexpr Key<float> SaveTimeSpawn{"SaveTimeSpawn"};
inline constexpr Key<float> SaveMinSpeed{"SaveMinSpeed"};
inline constexpr Key<float> SaveMaxSpeed{"SaveMaxSpeed"};

// The global boards (the desktop's and the browser's score server): the server's address when
// a player set one, the player's random id and secret made on first use, the chosen name.
inline constexpr Key<std::string> ScoreServer{"ScoreServer"};
inline constexpr Key<std::string> ScorePlayer{"ScorePlayer"};
inline constexpr Key<std::string> ScoreSecret{"ScoreSecret"};
inline constexpr Key<std::string> ScoreName{"ScoreName"};

}  // namespace hs::keys

namespace hs {

// The endless snapshot: what lets an endless run be resumed at the start of a wave group.
struct EndlessSnapshot {
    int score = 0, time = 0, wave = 0, power = 1, health = 3, rocket = 0, stype = 0;
};

// Writes the snapshot at a wave-group start, in the stored order.
void write_endless_snapshot(Preferences& p, const EndlessSnapshot& s);
// Makes the snapshot fresh: "SaveScore" to "SaveStype" to their reset values in order,
// then "SaveKorbloADS" when asked (every reset site but the endless defeat screen).
void reset_endless_snapshot(Preferences& p, bool also_continue_flag);
// The main menu offers a resume when "SaveScore" is not 0 and "SaveHealth" is 0 or more.
bool endless_snapshot_resumable(const Preferences& p);

// The campaign's size: the level buttons of the map (scenes/Map_Level.json in the content
// folder), read once per folder; 0 when the map cannot be read.
int campaign_size(const std::string& content_dir);
// The campaign level number of a scene name, "Level1" to "Level<levels>"; 0 for any other
// scene (the endless "Level40", the menus, "Level0", "Level07").
int campaign_level(std::string_view scene, int levels);
// A campaign level opened directly (not through the map) is recorded under "Level" as the
// map would, so the shop caption and Replay name that level. Other scenes change nothing.
void remember_opened_level(Preferences& p, std::string_view scene, int levels);

}  // namespace hs

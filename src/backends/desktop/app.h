// The desktop game put together: a resizable portrait window on SDL2, the engine stepped at a
// fixed 1/60 s and drawn once per shown frame, sound through SDL2_mixer, the desktop services.
#pragma once

#include <string>
#include <vector>

namespace hs::desktop {

struct AppOptions {
    std::string scene;              // empty: the main menu
    std::string replay;             // a replay file to watch at once (back then leads to `scene`)
    std::string data_dir;           // empty: default_data_dir()
    std::string cache_dir;          // rendered sounds and art, the parsed Compose table; empty: default_cache_dir()
    std::string content_dir;        // empty: the content folder the game was built with
    bool autoplay = false;          // accepted; the bot is not there yet
    int width = 540, height = 960;  // window size in points, when size_set
    bool size_set = false;          // else the size the window was left at
    bool fullscreen = false;        // else full screen as it was left
    // For tests and measuring: run this many steps of 1/60 s, then stop.
    long frames = 0;
    // One step per drawn frame, whatever the wall time, so that a run is the same on any
    // machine (screenshots, tests); else steps follow wall time as in play.
    bool fixed_steps = false;
    std::string screenshot;        // a PNG of the last frame
    bool check_not_blank = false;  // fail unless the screenshot shows a real picture
    bool stats = false;            // print frame times at the end
    bool vsync = true;             // off: frames as fast as they can be made (measuring)
    std::string renderer;          // "gpu", "software", or "": software only without a GPU device
    // The global boards: a score server's address and the player's name, kept in the
    // preferences once given ("-" clears the address). Empty: as they were.
    std::string score_server, player_name;
    // "zh" or "en": this run's language, whatever the player chose (the choice stays stored).
    // Empty: the stored choice, or on the first launch the one `locales` name.
    std::string language;
    // The system's locales, most wanted first: the browser page's navigator.languages. Unset:
    // the desktop's (LC_ALL, LC_MESSAGES, LANG).
    std::vector<std::string> locales;
    bool locales_set = false;
};

// The installed content next to the game (PREFIX/share/henstorm/content), else the content
// folder of the source it was built from.
std::string default_content_dir();

// $XDG_DATA_HOME/henstorm, or ~/.local/share/henstorm.
std::string default_data_dir();
// $XDG_CACHE_HOME/henstorm, or ~/.cache/henstorm: rendered sounds and art, safe to delete.
std::string default_cache_dir();

// Runs the game to the end; returns the process's exit status (0 fine, 1 could not start,
// 3 a blank screenshot).
int run_game(const AppOptions& options);

}  // namespace hs::desktop

/*
 * Builds the localised title of a watched replay from its summary, turning the scene name into a
 * level number first.
 */
#include "replay/watch_title.h"

#include <charconv>

#include "run/game_manager_behavior.h"

namespace replay {

// "Level04" gives 0 because of its leading zero and "Level4b" because parsing stops before the
// end. from_chars accepts a minus sign, so "Level-4" is caught by n > 0, and a number too large
// for int by `ec`.
int level_number(std::string_view scene) {
    constexpr std::string_view kPrefix = "Level";
    if (!scene.starts_with(kPrefix) || scene.size() == kPrefix.size() || scene[kPrefix.size()] == '0')
        return 0;
    int n = 0;
    const char* end = scene.data() + scene.size();
    auto [at, ec] = std::from_chars(scene.data() + kPrefix.size(), end, n);
    return ec == std::errc() && at == end && n > 0 ? n : 0;
}

// level_ is filled first because the title's format takes it as an argument; the returned view
// points into title_.
std::string_view WatchTitle::text(const hs::TextTable& texts, const RunSummary& run) {
    const int number = level_number(run.level);
    if (number == hs::GameManagerBehavior::kEndlessScene)
        level_.assign(texts.get("watch.endless"));
    else if (number > 0)
        texts.format_into(level_, "watch.level", {{"level", number}});
    else
        level_.assign(run.level);  // a scene the game does not number: its own name
    const std::string_view result = run.result == "victory"  ? texts.get("watch.victory")
                                    : run.result == "defeat" ? texts.get("watch.defeat")
                                                             : texts.get("watch.unfinished");
    texts.format_into(title_, "watch.title", {{"level", level_}, {"result", result}, {"score", run.score}});
    return title_;
}

}  // namespace replay

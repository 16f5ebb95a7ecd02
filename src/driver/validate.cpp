/*
 * Plays a level scene in its own headless driver, one frame at a time, and turns what it observes
 * into a result and printed text. After each frame play_level reads the run state and the wave
 * list, notes when each wave appears and is passed, then tests for victory, defeat and the limits
 * in that order. win_rate repeats this with consecutive seeds and sorts the results into wins,
 * losses and stuck runs, relying on play_level to leave both won and lost false when a run ends
 * any other way.
 */
#include "driver/validate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <utility>

#include "driver/driver.h"
#include "run/game_manager_behavior.h"
#include "run/level_manager.h"
#include "enemies/move_enemy.h"
#include "platform/engine.h"
#include "player/projectiles.h"

namespace hs::driver {

namespace fs = std::filesystem;

namespace {

// The format may use one or both values: printf ignores surplus arguments, so one-number formats
// can leave b out. Text beyond 95 characters is cut off.
std::string fmt(const char* f, double a, double b = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

bool shown(const ObjectRef& o) {
    SceneObject* obj = o.get();
    return obj && obj->active();
}

// Whether the craft's shots can reach a point: they fly straight up and are gone above
// the top edge or beside the field.
bool in_reach(Vec3 p) {
    // The side and top limits come from BulletBehavior, so the report follows a change there; the
    // lower limit is a literal and does not.
    return std::fabs(p.x) <= BulletBehavior::kSideEdge && p.y <= BulletBehavior::kTopEdge && p.y >= -6;
}

// What still holds a wave back, in a line.
std::string holding_back(Engine& e, const LevelManager& levels) {
    // Tested before the enemies are listed, because while spawners are still releasing, the list
    // would not explain the delay.
    if (!levels.spawnedAll)
        return "its spawners never handed off (no spawner marked lastSpawnChicken finished releasing)";
    SceneObject* craft = e.find("Player_ingame");
    if (!craft) return "the craft is not in play";
    std::vector<SceneObject*> left, bosses;
    e.find_all_with_tag("enemy", left);
    e.find_all_with_tag("boss", bosses);
    left.insert(left.end(), bosses.begin(), bosses.end());
    if (left.empty()) return "nothing is left, yet the wave did not move on";
    std::string s = std::to_string(left.size()) + " left:";
    std::size_t listed = 0;
    for (SceneObject* o : left) {
        // The counter rises before the test, so six enemies are described and a seventh adds only
        // the ellipsis. The number at the front is still the full total: with 9 left it reads "9
        // left:", six entries and the mark.
        if (++listed > 6) {
            s += " …";
            break;
        }
        const Vec3 p = o->position();
        // A child that did not come from a template is reported under its parent's name, though
        // the position printed is its own.
        const SceneObject* named = o->from_template() || !o->parent() ? o : o->parent();
        s += " " + named->name() + fmt(" at (%.2f, %.2f)", p.x, p.y);
        if (auto* m = o->get<MoveEnemy>()) {
            // The hunt flags are tested before the path flags, so an enemy that has both set is
            // reported as diving. "Parked" means that none of these flags is set.
            if (m->beginHunt || m->checkInHunt || m->checkOutHunt)
                s += " in a flock dive";
            else if (m->beginMove && m->loop)
                s += " looping its path";
            else if (m->beginMove)
                s += " on its path";
            else
                s += " parked";
            if (m->huntAlone) s += ", diving alone";
        }
        if (!in_reach(p)) s += ", out of the shots' reach";
        s += ";";
    }
    // Drops the separator after the last entry. A shortened list ends in the ellipsis instead and
    // is left as it is.
    if (s.back() == ';') s.pop_back();
    return s;
}

}  // namespace

LevelResult play_level(const std::string& scene, const ValidateOptions& opt) {
    LevelResult r;
    r.scene = scene;
    std::ostringstream sink;
    // data_dir stays empty, so each run gets a fresh temporary folder and preferences saved by one
    // run do not reach the next.
    DriverOptions d;
    d.content_dir = opt.content_dir;
    d.seed = opt.seed;
    d.step = opt.step;
    Driver driver(d, sink);
    if (Outcome o = driver.run("load " + scene); o.code != 0) {
        r.problem = o.message;
        return r;
    }
    driver.run(opt.untouchable ? "untouchable on" : "untouchable off");
    driver.run("autoplay on");
    Engine& e = driver.engine();

    SceneObject* gm = e.find_path("GameManager");
    SceneObject* lm = e.find_path("LevelManager");
    // Held as Ref, not as raw pointers, because stepping the engine can destroy these objects; the
    // loop tests both again after every frame.
    Ref<GameManagerBehavior> run(gm ? gm->get<GameManagerBehavior>() : nullptr);
    Ref<LevelManager> levels(lm ? lm->get<LevelManager>() : nullptr);
    if (!run || !levels) {
        r.problem = "no GameManagerBehavior on \"GameManager\" or no LevelManager on \"LevelManager\"";
        return r;
    }
    r.waves = static_cast<int>(levels->Level.size());
    r.wave_results.resize(static_cast<std::size_t>(r.waves));
    // Must return here: with no waves the clamp in the loop would get an upper bound of -1, below
    // its lower bound.
    if (r.waves == 0) {
        r.problem = "the LevelManager lists no wave groups";
        return r;
    }

    // All reported times are relative to this point, since the engine's clock need not be zero
    // after the load.
    const double start = e.time.time;
    double last_clear = 0;
    for (;;) {
        if (interrupted()) {
            r.problem = "interrupted";
            break;
        }
        driver.step_frames(1);
        const double now = e.time.time - start;
        if (!run || !levels) {
            r.problem = "the run state or the wave progression went away";
            break;
        }
        for (int i = 0; i < r.waves; ++i) {
            WaveResult& w = r.wave_results[static_cast<std::size_t>(i)];
            // Both times are written once, on the first frame that meets the condition. If
            // run->wave jumps from 1 to 3 in one frame, the waves at indexes 1 and 2 get the same
            // clear time.
            if (w.shown_at < 0 && shown(levels->Level[static_cast<std::size_t>(i)])) w.shown_at = now;
            if (w.cleared_at < 0 && run->wave > i) w.cleared_at = last_clear = now;
        }
        r.time = now;
        // When a victory panel is set, only its showing counts. A run that is over with all waves
        // passed but the panel still hidden is neither won nor lost, so the loop goes on until the
        // panel appears or a limit is hit.
        const bool victory =
            run->panel_Victory ? shown(run->panel_Victory) : run->gameOver && run->wave >= r.waves;
        if (victory) {
            r.won = true;
            break;
        }
        if (run->gameOver && run->wave < r.waves) {
            r.lost = true;
            r.problem = opt.untouchable ? "the craft was hit although untouchable" : "defeat";
            break;
        }
        // After the last wave run->wave equals r.waves, which is no valid index; with 5 waves, 5
        // becomes 4.
        const int current = std::clamp(run->wave, 0, r.waves - 1);
        const WaveResult& w = r.wave_results[static_cast<std::size_t>(current)];
        // A wave not yet shown is timed from the previous clear, or from the start for the first
        // wave. With a limit of 150 and a clear at 40 s, the next wave must show by 190 s; if it
        // shows at 45 s, it has until 195 s.
        const double since = w.shown_at >= 0 ? w.shown_at : last_clear;
        if (now - since > opt.wave_limit) {
            r.problem = "wave " + std::to_string(current + 1) +
                        (w.shown_at >= 0 ? fmt(" did not clear within %.0f s: ", opt.wave_limit) +
                                               holding_back(e, *levels)
                                         : fmt(" was never shown within %.0f s", opt.wave_limit));
            break;
        }
        if (now > opt.level_limit) {
            r.problem = fmt("the level did not end within %.0f s", opt.level_limit);
            break;
        }
        if (e.quit_requested()) {
            r.problem = "the game asked to quit";
            break;
        }
    }
    // The run state may have gone away during play, in which case these fall back to zero.
    r.score = run ? run->score : 0;
    r.clock = run ? run->time : 0;
    r.waves_cleared = run ? std::min(run->wave, r.waves) : 0;
    return r;
}

std::vector<std::string> level_scenes(const std::string& content_dir) {
    const fs::path dir =
        fs::path(content_dir.empty() ? std::string(HENSTORM_CONTENT_DIR) : content_dir) / "scenes";
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    // With the error code passed in, a missing folder gives an end iterator instead of an
    // exception, and the result is an empty list.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().stem().string();
        // The bare name "Level" is refused here, so the digits below are never empty and stol has
        // something to convert.
        if (name.size() <= 5 || name.compare(0, 5, "Level") != 0) continue;
        const std::string digits = name.substr(5);
        if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        found.emplace_back(std::stol(digits), name);
    }
    // Pairs sort by number first, which puts Level2 before Level10; sorting by name alone would
    // reverse them.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [n, name] : found) names.push_back(name);
    return names;
}

WinRate win_rate(const std::string& scene, int runs, ValidateOptions options) {
    WinRate w;
    w.scene = scene;
    options.untouchable = false;
    const uint64_t first = options.seed;
    double total = 0;
    // An interrupt between runs leaves w.runs below the number asked for. A run interrupted midway
    // still counts and is listed as stuck.
    for (int k = 0; k < runs && !interrupted(); ++k) {
        options.seed = first + static_cast<uint64_t>(k);
        LevelResult r = play_level(scene, options);
        ++w.runs;
        if (r.won) {
            ++w.wins;
            total += r.time;
        } else if (r.lost) {
            // A defeat is recorded only while waves remain, so the number stays within the level:
            // 3 waves cleared means lost in wave 4.
            w.lost_at_wave.push_back(r.waves_cleared + 1);
        } else {
            w.stuck.push_back("seed " + std::to_string(options.seed) + ": " + r.problem);
        }
    }
    w.mean_time = w.wins > 0 ? total / w.wins : 0;
    return w;
}

void print_result(std::ostream& out, const LevelResult& r) {
    if (r.won) {
        out << r.scene << ": victory" << fmt(" at %.1f s (run clock %.0f s), ", r.time, r.clock) << r.waves
            << " waves, score " << r.score << "\n";
    } else {
        out << r.scene << ": NOT FINISHED" << fmt(" after %.1f s, ", r.time) << r.waves_cleared << " of "
            << r.waves << " waves cleared, score " << r.score << ": " << r.problem << "\n";
    }
    for (std::size_t i = 0; i < r.wave_results.size(); ++i) {
        const WaveResult& w = r.wave_results[i];
        out << "  wave " << i + 1 << ": ";
        // This test comes first, so a wave that was passed without being seen is printed as never
        // shown even if it has a clear time.
        if (w.shown_at < 0)
            out << "never shown";
        else if (w.cleared_at < 0)
            out << fmt("shown at %.1f s, not cleared", w.shown_at);
        else
            out << fmt("shown at %.1f s, cleared at ", w.shown_at)
                << fmt("%.1f s (%.1f s)", w.cleared_at, w.cleared_at - w.shown_at);
        out << "\n";
    }
}

void print_win_rate(std::ostream& out, const WinRate& w) {
    out << w.scene << ": the bot won " << w.wins << " of " << w.runs << " runs"
        << fmt(" (%.0f%%)", w.runs ? 100.0 * w.wins / w.runs : 0.0);
    if (w.wins) out << fmt(", %.1f s on average to victory", w.mean_time);
    if (!w.lost_at_wave.empty()) {
        std::vector<int> lost = w.lost_at_wave;
        std::sort(lost.begin(), lost.end());
        out << "; lost in wave";
        // Groups equal neighbours in the sorted copy, with i jumping to the start of the next
        // group: 5, 3, 3 is printed as "3 ×2, 5".
        for (std::size_t i = 0; i < lost.size();) {
            std::size_t j = i;
            while (j < lost.size() && lost[j] == lost[i]) ++j;
            out << (i ? ", " : " ") << lost[i] << (j - i > 1 ? " ×" + std::to_string(j - i) : "");
            i = j;
        }
    }
    out << "\n";
    for (const std::string& s : w.stuck) out << "  not finished, " << s << "\n";
}

}  // namespace hs::driver

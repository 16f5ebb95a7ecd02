/*
 * Runs a text script against a headless engine and reports how it went. run_script cuts the text
 * into lines and the lines into commands; run turns one command into words and either handles its
 * verb on the spot or hands the words to a helper. Game time moves only while a command such as
 * wait, frames or until steps the engine; the others act between frames. Outcomes carry code 0 for
 * done, 1 for a condition that did not hold and 2 for a command that could not be carried out, and
 * the first nonzero one ends the script. The constructor stores its folder trouble instead of
 * throwing, and run_script reports it before the first command.
 */
#include "driver/driver.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>

#include "driver/autoplay.h"
#include "backends/headless/headless.h"
#include "backends/headless/recorders.h"
#include "game/game_types.h"
#include "platform/input.h"
#include "platform/json_text.h"
#include "platform/pool.h"
#include "platform/text_table.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "platform/ui.h"

namespace hs::driver {

namespace fs = std::filesystem;

namespace {

// Quotes only switch blank-splitting off and on, so they may open or close inside a word: a"b c"d
// is the single word ab cd. There is no escape for a quote, and an unclosed one runs to the end of
// the text.
std::vector<std::string> split_words(const std::string& line) {
    // Words split on blanks; "double quotes" keep a text with blanks together.
    std::vector<std::string> words;
    std::string cur;
    // any remembers that a quote was seen, so "" still yields an empty word, which cur alone could
    // not tell from a run of blanks.
    bool quoted = false, any = false;
    for (char ch : line) {
        if (ch == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (ch == ' ' || ch == '\t')) {
            if (any || !cur.empty()) words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += ch;
        }
    }
    // The last word has no blank after it to push it out.
    if (any || !cur.empty()) words.push_back(cur);
    return words;
}

// Values nested deeper than this are refused: they are copied and printed recursively.
constexpr int kMaxValueDepth = 64;

// A value on the command line: JSON when it parses as JSON, else the plain text. JSON nested too
// deeply, or a number too large for a double, is an error rather than text.
json parse_value(const std::string& text) {
    json v;
    std::string why;
    // The two checks below go by the wording of why, so they must change together with the
    // messages of parse_json. Any other parse failure just means the text was not JSON: hello
    // becomes a string.
    if (parse_json(text, v, why, kMaxValueDepth)) return v;
    // Only the first 40 characters are quoted back, to keep a huge value from flooding the
    // message.
    const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    if (why.find("nested deeper") != std::string::npos) throw std::runtime_error("'" + shown + "': " + why);
    if (why.find("number overflow") != std::string::npos)
        throw std::runtime_error("'" + shown + "' is out of range for a number");
    return json(text);
}

// The value an expect compares with: a string field against the text as written (a label
// showing "0" matches `0`, and the word splitter has already taken off any quotes), any other
// field against the text read as JSON.
json wanted_for(const json& actual, const std::string& text) {
    return actual.is_string() ? json(text) : parse_value(text);
}

// Takes the text only if strtod consumes all of it: 12 passes, 12s stops at the s and is refused.
// An empty text would also leave end on the terminator, hence its own test. Infinities, NaN and
// out-of-range numbers such as 1e999 are refused too, so callers can compare and round the result
// without further checks.
bool parse_number(const std::string& s, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && std::isfinite(out) && errno != ERANGE;
}

// Of a type that a signal handler may write. Nothing sets it back to 0, so once interrupted, the
// process steps no more frames.
volatile std::sig_atomic_t g_interrupted = 0;

Outcome error(std::string msg) { return {2, std::move(msg)}; }
Outcome failed(std::string msg) { return {1, std::move(msg)}; }

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

struct MemberPath {
    std::string object, component, member;
};

// "A/B.Component.field" -> object path, component type, member.
bool split_member(const std::string& s, MemberPath& out) {
    // Splitting from the right lets the object path hold dots of its own: Menu/v1.2.Text.text
    // gives object Menu/v1.2, component Text, member text. A dot at the very start leaves no
    // object name and is refused through mid == 0.
    auto last = s.rfind('.');
    if (last == std::string::npos) return false;
    auto mid = s.rfind('.', last - 1);
    if (mid == std::string::npos || mid == 0) return false;
    out = {s.substr(0, mid), s.substr(mid + 1, last - mid - 1), s.substr(last + 1)};
    return !out.component.empty() && !out.member.empty();
}

// The name must match exactly, case included. With several components of one type on the object,
// the first in its list is the one returned.
Component* component_named(SceneObject& o, const std::string& type) {
    for (auto& c : o.components())
        if (c->type()->name == type) return c.get();
    return nullptr;
}

json object_json(SceneObject& o) {
    json j;
    j["name"] = o.name();
    j["path"] = o.path();
    j["tag"] = o.tag();
    j["shown"] = o.shown_self();
    j["active"] = o.active();
    j["position"] = write_field(o.position());
    j["rotation"] = o.rotation();
    json comps = json::array();
    for (auto& c : o.components()) comps.push_back(c->type()->name);
    j["components"] = comps;
    // Children go in by name only, so the output does not grow with the depth of the tree.
    json kids = json::array();
    for (auto* ch : o.children()) kids.push_back(ch->name());
    j["children"] = kids;
    return j;
}

}  // namespace

// Does nothing but set the flag; the frame loop, until and run_script look at it and stop at their
// next check.
void interrupt() { g_interrupted = 1; }
bool interrupted() { return g_interrupted != 0; }

Driver::Driver(DriverOptions options, std::ostream& out) : options_(std::move(options)), out_(out) {
    register_game_types();
    // Without a limit given, an hour of game time: a step of 0.02 s makes 180000 frames. Rounding
    // matters, as the division can land just below the whole number.
    if (options_.max_frames <= 0) options_.max_frames = std::lround(3600 / options_.step);
    std::string data = options_.data_dir;
    std::error_code ec;
    if (data.empty()) {
        // A fresh folder under TMPDIR (or /tmp), removed at exit.
        fs::path base = fs::temp_directory_path(ec);
        if (ec) {
            const char* tmpdir = std::getenv("TMPDIR");
            setup_error_ = "no temporary folder (TMPDIR=" + std::string(tmpdir ? tmpdir : "") +
                           "): " + ec.message() + "; give --data DIR";
        } else {
            // mkdtemp writes the final name over the X's in place, so it needs a writable string
            // of our own.
            std::string tmpl = (base / "henstorm-sim-XXXXXX").string();
            if (char* made = mkdtemp(tmpl.data()))
                temp_dir_ = data = made;
            else
                setup_error_ = "cannot make a temporary folder in " + base.string() + ": " + std::strerror(errno);
        }
    } else {
        // A folder that already exists is no error here. The is_directory test then catches a path
        // that names something other than a folder.
        fs::create_directories(data, ec);
        if (ec || !fs::is_directory(data, ec))
            setup_error_ = "--data " + data + ": " + (ec ? ec.message() : "not a folder");
    }
    if (!setup_error_.empty()) data.clear();  // the engine keeps its preferences in memory
    EngineConfig cfg;
    cfg.content_dir = options_.content_dir;
    // An empty path stands for preferences held in memory, chosen either by memory_store or
    // because no usable folder is left. Otherwise they go into prefs.db inside the data folder.
    cfg.prefs_path = data.empty() || options_.memory_store ? std::string() : (fs::path(data) / "prefs.db").string();
    cfg.seed = options_.seed;
    cfg.data_dir = data;
    engine_ = headless::make_engine(cfg);
    engine_->scenes().load_templates();
    // Both hooks capture this, so they may only be called while the driver lives and stays at the
    // same address. They are set after the engine is made because they reach through engine_.
    on_autoplay = [this](bool on) { set_autoplay(*engine_, on, options_.seed); };
    on_untouchable = [this](bool on) {
        // The switch is told to the input first, with 1 for on and 0 for off, and only then
        // applied.
        engine_->input().tell({HeardInput::Kind::Tool, on ? 1 : 0, {}, "untouchable"});
        set_untouchable(*engine_, on);
    };
}

Driver::~Driver() {
    // The engine goes before the folder, since its preferences file may lie inside it. Only a
    // temporary folder made by the constructor is deleted; one given by the user stays.
    engine_.reset();
    if (!temp_dir_.empty()) {
        // The error code overload is used so that a failed removal does not throw out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(temp_dir_, ec);
    }
}

// Stops early on a quit or an interrupt and does not say so: the caller must check for itself if
// it matters. Both are tested before each frame, so after either one no further frame is run.
void Driver::step_frames(long n) {
    for (long i = 0; i < n && !engine_->quit_requested() && !interrupted(); ++i)
        engine_->frame(static_cast<float>(options_.step));
}

Outcome Driver::run_script(const std::string& text) {
    if (!setup_error_.empty()) return error(setup_error_);
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a script saved with CRLF
        // Commands on one line may be separated by ';' (not inside quotes).
        std::vector<std::string> parts(1);
        // The quotes are kept in the parts because run needs them again. For example, echo "a;b";
        // wait 1 makes two commands, the first still holding its quoted semicolon. The state
        // starts afresh on each line, so a quote cannot span lines.
        bool quoted = false;
        for (char ch : line) {
            if (ch == '"') quoted = !quoted;
            if (ch == ';' && !quoted) parts.emplace_back();
            else parts.back() += ch;
        }
        for (auto& part : parts) {
            Outcome r = run(part);
            // A wait cut short by an interrupt still returns code 0. Turning that into an error
            // here keeps the script from going on with the next command as if the time had passed.
            if (r.code == 0 && interrupted()) r = error("interrupted");
            if (r.code != 0) {
                // Commands that share a line also share its number, which counts from 1 and
                // includes blank lines.
                r.message = "line " + std::to_string(number) + ": " + r.message;
                return r;
            }
        }
    }
    return {};
}

Outcome Driver::run(const std::string& raw) {
    std::string command = raw;
    if (auto hash = command.find('#'); hash != std::string::npos) {
        // A '#' outside quotes starts a comment.
        bool quoted = false;
        // The quote state has to be followed from the start of the command, so the first # found
        // above only tells whether the scan is worth doing.
        for (std::size_t i = 0; i < command.size(); ++i) {
            if (command[i] == '"') quoted = !quoted;
            if (command[i] == '#' && !quoted) {
                command.resize(i);
                break;
            }
        }
    }
    auto w = split_words(command);
    // A blank line or a bare comment counts as success.
    if (w.empty()) return {};
    const std::string& verb = w[0];
    // n counts the words after the verb, so need(2) asks for at least three words in all.
    auto need = [&](std::size_t n) { return w.size() >= n + 1; };
    // Parsing values and reading or writing members can throw. Caught here, such an error becomes
    // an outcome with code 2 that names the verb, and the script ends in the ordinary way.
    try {
        if (verb == "load") {
            if (!need(1)) return error("load needs a scene name");
            std::string err;
            if (!engine_->scenes().load_now(w[1], &err)) return error(err);
            return {};
        }
        if (verb == "wait") {
            if (!need(1)) return error("wait needs seconds");
            const double max_s = static_cast<double>(options_.max_frames) * options_.step;
            double s;
            if (!parse_number(w[1], s) || s < 0) return error("wait: '" + w[1] + "' is not a number of seconds");
            // max_s is a product of doubles; the small slack lets a wait of exactly the limit
            // through despite rounding.
            if (s > max_s + 1e-9) return error("wait: " + w[1] + " s is longer than the limit of " + seconds(max_s));
            // Rounds up to whole frames: at a step of 0.02 s, 0.05 s is 2.5 steps and runs 3
            // frames. Taking off 1e-6 first keeps a quotient such as 5.0000000001 at 5 instead of
            // 6.
            step_frames(std::min(options_.max_frames, std::lround(std::ceil(s / options_.step - 1e-6))));
            return {};
        }
        if (verb == "frames") {
            if (!need(1)) return error("frames needs a count");
            double n;
            if (!parse_number(w[1], n) || n < 0 || n != std::floor(n))
                return error("frames: '" + w[1] + "' is not a whole number of frames");
            // Compared as a double before the cast below, because converting a double that does
            // not fit a long is undefined.
            if (n > static_cast<double>(options_.max_frames))
                return error("frames: " + w[1] + " is more than the limit of " + std::to_string(options_.max_frames));
            step_frames(static_cast<long>(n));
            return {};
        }
        if (verb == "until") return until(w);
        if (verb == "tap") {
            if (!need(1)) return error("tap needs an object path");
            return tap(w[1]);
        }
        if (verb == "touch" || verb == "drag") {
            double x, y;
            if (!need(2)) return error(verb + " needs world x and y");
            if (!parse_number(w[1], x) || !parse_number(w[2], y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6)
                return error(verb + ": '" + w[1] + " " + w[2] + "' is not a point in the world");
            Vec2 screen = engine_->camera.world_to_screen({float(x), float(y), 0});
            // touch starts a press each time, while drag starts one only when no scripted finger
            // is down and otherwise moves it. A script can therefore begin with drag and go on
            // with more drags until release.
            if (verb == "touch" || !touching_) engine_->input().touch_down(0, screen);
            else engine_->input().touch_move(0, screen);
            if (verb == "touch" && touching_) engine_->input().touch_move(0, screen);
            touching_ = true;
            return {};
        }
        if (verb == "release") {
            // A release with no finger down does nothing, so scripts may use it freely to get to a
            // known state.
            if (touching_) engine_->input().touch_up(0);
            touching_ = false;
            return {};
        }
        if (verb == "back") {
            engine_->input().back();
            return {};
        }
        if (verb == "key") {
            if (!need(1) || w[1] != "space") return error("key needs a key name: space");
            engine_->input().key_down(Input::Key::Space);
            return {};
        }
        if (verb == "host") {
            if (!need(2)) return error("host needs a method and a text");
            // The remaining words are joined with single blanks again, so a run of blanks survives
            // only inside quotes.
            std::string text = w[2];
            for (std::size_t i = 3; i < w.size(); ++i) text += " " + w[i];
            engine_->send_message("Util", w[1], text);
            return {};
        }
        if (verb == "get") {
            if (!need(1)) return error("get needs a path");
            return member(w, false);
        }
        if (verb == "set") {
            if (!need(2)) return error("set needs PATH.Component.field VALUE");
            return member(w, true);
        }
        if (verb == "call") return call(w);
        if (verb == "pref") return pref(w);
        if (verb == "expect") return expect(w);
        if (verb == "dump") {
            out_ << dump().dump() << "\n";
            return {};
        }
        if (verb == "echo") {
            for (std::size_t i = 1; i < w.size(); ++i) out_ << (i > 1 ? " " : "") << w[i];
            out_ << "\n";
            return {};
        }
        if (verb == "autoplay" || verb == "untouchable") {
            if (!need(1) || (w[1] != "on" && w[1] != "off")) return error(verb + " takes on or off");
            bool on = w[1] == "on";
            (verb == "autoplay" ? autoplay_ : untouchable_) = on;
            auto& hook = verb == "autoplay" ? on_autoplay : on_untouchable;
            // Calling an empty std::function throws, so a hook that has been cleared is skipped;
            // the flag above is kept either way.
            if (hook) hook(on);
            return {};
        }
        return error("unknown command '" + verb + "'");
    } catch (const std::exception& e) {
        return error(verb + ": " + e.what());
    }
}

Outcome Driver::until(const std::vector<std::string>& w) {
    if (w.size() < 3 || (w[1] != "shown" && w[1] != "scene")) return error("until shown PATH [SECONDS] or until scene NAME [SECONDS]");
    double limit = 30;
    const double max_s = static_cast<double>(options_.max_frames) * options_.step;
    if (w.size() >= 4 && (!parse_number(w[3], limit) || limit < 0))
        return error("until: '" + w[3] + "' is not a number of seconds");
    if (limit > max_s + 1e-9) return error("until: " + w[3] + " s is longer than the limit of " + seconds(max_s));
    bool scene = w[1] == "scene";
    // Scene names compare without regard to case. The casts to unsigned char are needed because
    // tolower is undefined for negative values, which a plain char may hold. An object that does
    // not exist yet counts as not shown, so until can wait for it to be created.
    auto met = [&] {
        if (scene) {
            const std::string& cur = engine_->scenes().current();
            if (cur.size() != w[2].size()) return false;
            for (std::size_t i = 0; i < cur.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(cur[i])) != std::tolower(static_cast<unsigned char>(w[2][i])))
                    return false;
            return true;
        }
        SceneObject* o = engine_->find_path(w[2]);
        return o && o->active();
    };
    long max_frames = std::min(options_.max_frames, std::lround(std::ceil(limit / options_.step - 1e-6)));
    // The condition is tested before the first frame and again after the last: a limit of 3 frames
    // tests it up to 4 times, and a limit of 0 tests it once without stepping.
    for (long i = 0; !met(); ++i) {
        // step_frames does nothing once interrupted, so without this test the loop would count
        // down to its limit and report an unmet condition with code 1.
        if (interrupted()) return error("interrupted");
        if (i >= max_frames || engine_->quit_requested())
            return failed("until " + w[1] + " " + w[2] + ": not met within " + (w.size() >= 4 ? w[3] : "30") + " s");
        step_frames(1);
    }
    return {};
}

// Anything that keeps the button from being tapped is an error with its own message, so a script
// that taps too early ends here and not at some later expect.
Outcome Driver::tap(const std::string& path) {
    SceneObject* o = engine_->find_path(path);
    if (!o) return error("tap: no object at '" + path + "'");
    if (!o->active()) return error("tap: '" + path + "' is hidden");
    auto* b = o->get<Button>();
    if (!b) return error("tap: '" + path + "' is not a button");
    if (!b->interactable) return error("tap: '" + path + "' is not interactable");
    engine_->input().click(*b, path);
    return {};
}

Outcome Driver::member(const std::vector<std::string>& w, bool set) {
    MemberPath mp;
    // For get, a path that does not split into object, component and member is taken as an
    // object's own path, and a summary of that object is printed.
    if (!split_member(w[1], mp)) {
        if (set) return error("set needs PATH.Component.field");
        SceneObject* o = engine_->find_path(w[1]);
        if (!o) return error("get: no object at '" + w[1] + "'");
        out_ << object_json(*o).dump() << "\n";
        return {};
    }
    SceneObject* o = engine_->find_path(mp.object);
    if (!o) return error("no object at '" + mp.object + "'");
    Component* c = component_named(*o, mp.component);
    if (!c) return error("'" + mp.object + "' has no component " + mp.component);
    if (!set) {
        out_ << get_member(*c, mp.member).dump() << "\n";
        return {};
    }
    std::string text = w[2];
    // Joining the words before parsing lets a value hold blanks without quotes: [1, 2] arrives as
    // two words and is read as one array.
    for (std::size_t i = 3; i < w.size(); ++i) text += " " + w[i];
    ReadContext ctx{*engine_};
    set_member(*c, mp.member, parse_value(text), ctx);
    return {};
}

Outcome Driver::call(const std::vector<std::string>& w) {
    if (w.size() < 2) return error("call needs PATH.Component.Operation");
    MemberPath mp;
    if (!split_member(w[1], mp)) return error("call needs PATH.Component.Operation");
    SceneObject* o = engine_->find_path(mp.object);
    if (!o) return error("no object at '" + mp.object + "'");
    Component* c = component_named(*o, mp.component);
    if (!c) return error("'" + mp.object + "' has no component " + mp.component);
    json args = json::array();
    // Unlike set, each word is an argument of its own, so a list with blanks must be quoted: "[1,
    // 2]" is one array argument.
    for (std::size_t i = 2; i < w.size(); ++i) args.push_back(parse_value(w[i]));
    ReadContext ctx{*engine_};
    json r = call_operation(*c, mp.member, args, ctx);
    // An operation that returns null prints no line.
    if (!r.is_null()) out_ << r.dump() << "\n";
    return {};
}

Outcome Driver::pref(const std::vector<std::string>& w) {
    auto& prefs = engine_->prefs();
    if (w.size() == 2) {
        json v = nullptr;
        // Going through the entries keeps the stored type in the output and lets a missing key
        // print as null, distinct from a stored 0.
        prefs.for_each([&](const std::string& key, const PrefValue& value) {
            if (key == w[1]) std::visit([&](auto& x) { v = x; }, value);
        });
        out_ << v.dump() << "\n";
        return {};
    }
    if (w.size() < 4) return error("pref KEY or pref KEY int|float|string VALUE");
    const std::string& type = w[2];
    std::string text = w[3];
    for (std::size_t i = 4; i < w.size(); ++i) text += " " + w[i];
    double n;
    // A number type whose text does not fit falls through its own branch: an unknown type is then
    // reported first, and what remains is a known type with a bad value. n is read only after
    // parse_number has succeeded. For int, 3e2 is accepted as 300 and 2.5 is refused.
    if (type == "string") {
        prefs.set_string(w[1], text);
        // The labels follow a language set by a script, as they follow the settings' switch.
        if (w[1] == kLanguagePrefKey)
            if (auto language = language_from_code(text)) engine_->texts().set_language(*language);
    } else if (type == "int" && parse_number(text, n) && n == std::floor(n) && n >= INT_MIN && n <= INT_MAX) {
        // The range was checked in the condition above, as casting a double beyond int would be
        // undefined.
        prefs.set_int(w[1], static_cast<int>(n));
    } else if (type == "float" && parse_number(text, n) && std::fabs(n) <= std::numeric_limits<float>::max()) {
        prefs.set_float(w[1], static_cast<float>(n));
    } else if (type != "int" && type != "float") {
        return error("pref: the type is int, float or string, not '" + type + "'");
    } else {
        return error("pref: '" + text + "' is not " + (type == "int" ? "a 32-bit integer" : "a 32-bit float"));
    }
    return {};
}

// expect PATH.Component.field VALUE | expect pref KEY VALUE | expect shown PATH | expect hidden PATH
Outcome Driver::expect(const std::vector<std::string>& w) {
    if (w.size() < 3) return error("expect needs a subject and a value");
    auto rest = [&](std::size_t from) {
        std::string t = w[from];
        for (std::size_t i = from + 1; i < w.size(); ++i) t += " " + w[i];
        return t;
    };
    json actual, wanted;
    std::string subject;
    if (w[1] == "shown" || w[1] == "hidden") {
        SceneObject* o = engine_->find_path(w[2]);
        bool shown = o && o->active();
        // A missing object counts as not shown, so expect hidden passes for it as well; the
        // message still tells missing from hidden.
        if (shown == (w[1] == "shown")) return {};
        return failed("expect " + w[1] + " " + w[2] + ": it is " + (o ? (shown ? "shown" : "hidden") : "missing"));
    }
    if (w[1] == "pref") {
        if (w.size() < 4) return error("expect pref KEY VALUE");
        subject = "pref " + w[2];
        actual = nullptr;
        engine_->prefs().for_each([&](const std::string& key, const PrefValue& value) {
            if (key == w[2]) std::visit([&](auto& x) { actual = x; }, value);
        });
        // This must run while a missing key is still null, since the type of wanted then picks the
        // default on the next line. With no such key, expect pref KEY 0 reads wanted as the number
        // 0, gets 0 as the actual value and passes.
        wanted = wanted_for(actual, rest(3));
        if (actual.is_null()) actual = wanted.is_string() ? json("") : json(0);  // absent reads the default
    } else {
        MemberPath mp;
        if (!split_member(w[1], mp)) return error("expect needs PATH.Component.field");
        SceneObject* o = engine_->find_path(mp.object);
        if (!o) return error("no object at '" + mp.object + "'");
        Component* c = component_named(*o, mp.component);
        if (!c) return error("'" + mp.object + "' has no component " + mp.component);
        subject = w[1];
        actual = get_member(*c, mp.member);
        wanted = wanted_for(actual, rest(2));
    }
    // Numbers that differ get a second chance with a tolerance, as a float field seldom equals the
    // decimal in the script exactly. It is relative above 1 and absolute below: wanted 5000 allows
    // a difference of 0.5, wanted 0.5 allows 0.0001.
    bool same = actual == wanted;
    if (!same && actual.is_number() && wanted.is_number())
        same = std::fabs(actual.get<double>() - wanted.get<double>()) <= 1e-4 * std::max(1.0, std::fabs(wanted.get<double>()));
    if (same) return {};
    // Code 1, unlike the errors above: the command itself was sound, but the game is not in the
    // state the script expects.
    return failed("expect " + subject + ": wanted " + wanted.dump() + ", got " + actual.dump());
}

json Driver::dump() const {
    Engine& e = *engine_;
    json j;
    j["scene"] = e.scenes().current();
    j["frame"] = e.time.frame;
    j["time"] = e.time.time;
    j["timeScale"] = e.time.time_scale;
    json prefs = json::object();
    e.prefs().for_each([&](const std::string& key, const PrefValue& v) { std::visit([&](auto& x) { prefs[key] = x; }, v); });
    j["prefs"] = prefs;
    json shown = json::array();
    // Ordered maps, so the counts come out sorted by name whatever order the objects are visited
    // in.
    std::map<std::string, int> tags, templates;
    json labels = json::object();
    e.for_each_live([&](SceneObject& o) {
        // Inactive objects are left out of the list, the counts and the labels alike.
        if (!o.active()) return;
        shown.push_back(o.path());
        if (!o.tag().empty() && o.tag() != "Untagged") ++tags[o.tag()];
        if (o.from_template()) ++templates[o.from_template()->name];
        // Labels are keyed by path, so of several active texts with the same path the last one
        // visited remains, while the shown list has an entry for each.
        if (auto* t = o.get<Text>()) labels[o.path()] = t->text();
    });
    j["shown"] = shown;
    j["tags"] = tags;
    j["templates"] = templates;
    j["labels"] = labels;
    j["recorders"] = headless::recorders(e).to_json();
    return j;
}

}  // namespace hs::driver

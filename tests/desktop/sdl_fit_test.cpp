// Every screen's texts laid out at a 360 x 640 window with the font the desktop draws with, in
// Chinese and in English: a text that needs more lines than its box holds, or a word wider
// than its box, overflows; a shown text that runs off the window is clipped. Counters are
// measured at their widest realistic value, not at the zero they start from.
//
// A label may still show its Chinese text while the game runs in English: its English is then
// the English of the key whose Chinese it shows (content/strings/zh.json -> en.json), so the
// English fit is checked whether the label switches by itself or not.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "backends/sdl/letterbox.h"
#include "backends/sdl/text.h"
#include "driver/driver.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scene_object.h"
#include "platform/text_table.h"
#include "platform/ui.h"

namespace hs::sdl {
namespace {

// The smallest window the desktop opens, and its first one: a font's pixel size is rounded
// per window, so a text that just fits one may not fit the other.
struct Window {
    int w, h;
};
constexpr Window kWindows[] = {{360, 640}, {540, 960}};
const std::string kStrings = std::string(HENSTORM_CONTENT_DIR) + "/strings/";

// The widest value a placeholder realistically takes.
const std::map<std::string, std::string> kWidestArgs = {
    {"score", "9999999"}, {"wave", "120"},   {"level", "40"}, {"time", "9999"},
    {"power", "10"},      {"seconds", "30"}, {"count", "99"}, {"rank", "99999"},
};

// Labels that show a bare number, by the end of their path, and their widest value.
struct Counter {
    const char* path_end;
    const char* widest;
};
const Counter kCounters[] = {
    {"TopBar/Coins/Amount", "99999"},    // coins on the level map
    {"TopBar/ImageCheck/Number", "40"},  // levels done
    {"Box/Gold/Amount", "99999"},        // coins on the pause panel
    {"UI/Gold", "99999"},                // coins in the shop
    // The result panels' rows.
    {"Box/Score", "9999999"},
    {"Box/Bonus", "9999999"},
    {"Box/Total", "9999999"},
    {"Box/HighScore", "9999999"},
    {"Box/HighScoreEL", "9999999"},
    {"Box/Time", "9999"},
    {"Box/Gold", "+99999"},
    {"Box/Wave", "120"},
    {"Box/Balance/Amount", "99999"},
};

// The pixel layout of one text at one size, as the desktop's text cache lays it out.
struct Layout {
    int w = 0, h = 0;     // the wrapped layout
    int lines = 0;        // its lines
    int widest_line = 0;  // the widest line unwrapped
    int line_skip = 0, font_height = 0;
};

class Fonts {
public:
    explicit Fonts(std::string file) : file_(std::move(file)) {}
    ~Fonts() {
        for (auto& [px, f] : open_)
            if (f) TTF_CloseFont(f);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // wrap_px 0: only at line breaks, as TextCache::get.
    std::optional<Layout> lay_out(const std::string& text, int px, int wrap_px) {
        TTF_Font* f = font(px);
        if (!f) return std::nullopt;
        Layout l;
        l.line_skip = TTF_FontLineSkip(f);
        l.font_height = TTF_FontHeight(f);
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                        static_cast<Uint32>(std::max(wrap_px, 0)));
        if (!s) return std::nullopt;
        l.w = s->w;
        l.h = s->h;
        SDL_FreeSurface(s);
        l.lines = 1 + std::max(0, (l.h - l.font_height + l.line_skip / 2) / std::max(1, l.line_skip));
        std::stringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            int w = 0, h = 0;
            if (!line.empty() && TTF_SizeUTF8(f, line.c_str(), &w, &h) == 0)
                l.widest_line = std::max(l.widest_line, w);
        }
        return l;
    }

private:
    TTF_Font* font(int px) {
        auto it = open_.find(px);
        if (it != open_.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(file_.c_str(), px);
        if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        open_[px] = f;
        return f;
    }
    std::string file_;
    std::map<int, TTF_Font*> open_;
};

// One language's texts by key, read from its table file.
std::map<std::string, std::string> read_table(const std::string& code) {
    std::ifstream in(kStrings + code + ".json");
    std::map<std::string, std::string> out;
    if (!in) return out;
    const nlohmann::json table = nlohmann::json::parse(in);
    for (auto& [k, v] : table.at("texts").items()) out[k] = v.get<std::string>();
    return out;
}

// Where each key is shown, by the object paths the table of uses names (below the scene's or
// template's root).
std::map<std::string, std::vector<std::string>> read_uses() {
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(kStrings + "uses.json");
    if (!in) return out;
    const nlohmann::json uses = nlohmann::json::parse(in);
    for (auto& [k, list] : uses.at("uses").items())
        for (auto& u : list)
            if (u.contains("object")) {
                std::string o = u["object"].get<std::string>();
                if (auto sp = o.rfind(' '); sp != std::string::npos) o = o.substr(sp + 1);
                if (auto slash = o.find('/'); slash != std::string::npos) out[k].push_back(o.substr(slash));
            }
    return out;
}

// The placeholder values that make `shown` out of `pattern` ("分数 : {score}" and "分数 : 0"
// give score=0); nothing when the text is not made from the pattern.
std::optional<std::map<std::string, std::string>> match(const std::string& pattern,
                                                        const std::string& shown) {
    std::vector<std::string> names;
    if (!text_placeholders(pattern, names)) return std::nullopt;
    if (names.empty()) {
        if (pattern == shown) return std::map<std::string, std::string>{};
        return std::nullopt;
    }
    std::string re;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] != '{') {
            std::size_t close = pattern.find('}', i);
            order.push_back(pattern.substr(i + 1, close - i - 1));
            re += "(.*?)";
            i = close + 1;
            continue;
        }
        if ((pattern[i] == '{' || pattern[i] == '}') && i + 1 < pattern.size() &&
            pattern[i + 1] == pattern[i])
            ++i;
        if (std::string("\\^$.|?*+()[]{}").find(pattern[i]) != std::string::npos) re += '\\';
        re += pattern[i++];
    }
    std::smatch m;
    if (!std::regex_match(shown, m, std::regex(re))) return std::nullopt;
    std::map<std::string, std::string> args;
    for (std::size_t i = 0; i < order.size(); ++i) args[order[i]] = m[i + 1].str();
    return args;
}

// The pattern with each placeholder at its fixed value, else at its widest, else at the value it
// shows.
std::string widest(const std::string& pattern, const std::map<std::string, std::string>& shown_args,
                   const std::map<std::string, std::string>& fixed = {}) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] != '{') {
            std::size_t close = pattern.find('}', i);
            std::string name = pattern.substr(i + 1, close - i - 1);
            auto f = fixed.find(name);
            auto w = kWidestArgs.find(name);
            auto s = shown_args.find(name);
            out += f != fixed.end()         ? f->second
                   : w != kWidestArgs.end() ? w->second
                   : s != shown_args.end()  ? s->second
                                            : name;
            i = close + 1;
            continue;
        }
        if ((pattern[i] == '{' || pattern[i] == '}') && i + 1 < pattern.size() &&
            pattern[i + 1] == pattern[i])
            ++i;
        out += pattern[i++];
    }
    return out;
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> unique(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// A text that does not fit, with where and how much.
struct Misfit {
    std::string scene, path, text, why;
};

// Lays out the texts of the scene a driver shows, as the desktop draws them at the window size.
class FitCheck {
public:
    // The fonts each language is drawn with.
    FitCheck(Fonts& chinese, Fonts& english, Letterbox lb) : chinese_(chinese), english_(english), lb_(lb) {
        zh_ = read_table("zh");
        en_ = read_table("en");
        uses_ = read_uses();
    }

    // The texts a label stands for in `language`: the shown text with its counters at their
    // widest, and in English the English of the key whose Chinese it shows.
    std::vector<std::string> texts_for(const std::string& path, const std::string& shown,
                                       Language language) const {
        for (const Counter& c : kCounters)
            if (ends_with(path, std::string("/") + c.path_end) && !shown.empty() &&
                shown.find_first_not_of("+-0123456789,. ") == std::string::npos)
                return {c.widest};
        // Keys whose text in the label's language makes the shown text: it already switched.
        const auto& own = language == Language::English ? en_ : zh_;
        std::vector<std::string> out;
        for (auto& [key, pattern] : own)
            if (auto args = match(pattern, shown)) out.push_back(widest(pattern, *args));
        if (!out.empty() || language == Language::Chinese) {
            if (out.empty()) out.push_back(shown);
            return unique(std::move(out));
        }
        // Still Chinese: the English of each key that shows it, those whose uses name this object
        // first.
        std::vector<std::string> named, any;
        for (auto& [key, pattern] : zh_) {
            auto args = match(pattern, shown);
            auto en = en_.find(key);
            if (!args || en == en_.end()) continue;
            std::string text = widest(en->second, *args);
            bool here = false;
            if (auto u = uses_.find(key); u != uses_.end())
                for (const std::string& end : u->second) here = here || ends_with(path, end);
            (here ? named : any).push_back(text);
        }
        if (!named.empty()) return unique(std::move(named));
        if (!any.empty()) return unique(std::move(any));
        return {shown};
    }

    // Checks every text of the loaded scene: in a box, shown or not (a panel not opened is
    // laid out the same); on the window, the shown ones.
    void check(Engine& engine, const std::string& scene, Language language, std::vector<Misfit>& out) {
        for (SceneObject* root : engine.roots()) walk(*root, nullptr, false, scene, language, out);
    }

    // One text of `size` at a reference position and box (x, y its top left, as the desktop's
    // cards place theirs), wrapped to the box.
    void check_card(const std::string& name, const std::string& key, float size, float box_w, float box_h,
                    Language language, std::vector<Misfit>& out) {
        const auto& table = language == Language::English ? en_ : zh_;
        auto it = table.find(key);
        if (it == table.end()) it = zh_.find(key);
        if (it == zh_.end()) {
            out.push_back({name, key, "", "no such key"});
            return;
        }
        std::map<std::string, std::string> args;
        // A card's placeholders that are texts of their own take the widest of those.
        if (key == "watch.title") {
            std::string result;
            for (const char* k : {"watch.victory", "watch.defeat", "watch.unfinished"})
                if (auto r = table.find(k); r != table.end() && r->second.size() > result.size())
                    result = r->second;
            args["result"] = result;
            args["level"] = "Level40";  // the replay's scene name
        }
        const std::string s = widest(it->second, {}, args);
        const int px = static_cast<int>(std::lround(size * lb_.scale));
        const float w = box_w * lb_.scale, h = box_h * lb_.scale;
        std::optional<Layout> l = font(language).lay_out(s, px, static_cast<int>(std::lround(w)));
        ++checked_;
        if (!l) {
            out.push_back({name, key, s, "cannot be laid out"});
            return;
        }
        if (l->w > w + 1 || l->h > h + 1)
            out.push_back({name, key, s,
                           std::to_string(std::lround(l->widest_line / lb_.scale)) + " wide in " +
                               std::to_string(l->lines) + " line(s), box " +
                               std::to_string(std::lround(box_w)) + " x " +
                               std::to_string(std::lround(box_h))});
    }

    int checked() const { return checked_; }
    // Lays out for another window size.
    void set_window(int w, int h) { lb_ = fit_letterbox(w, h); }

private:
    void walk(const SceneObject& obj, const SceneObject* canvas, bool scrolled, const std::string& scene,
              Language language, std::vector<Misfit>& out) {
        if (obj.get<Canvas>()) canvas = &obj;
        if (canvas)
            if (const Text* t = obj.get<Text>(); t && !t->text().empty() && t->color.a > 0)
                check_text(*canvas, obj, *t, scrolled, scene, language, out);
        if (obj.get<ScrollView>()) scrolled = true;
        for (const SceneObject* ch : obj.children()) walk(*ch, canvas, scrolled, scene, language, out);
    }

    void check_text(const SceneObject& canvas, const SceneObject& obj, const Text& text, bool scrolled,
                    const std::string& scene, Language language, std::vector<Misfit>& out) {
        const UIRect* rect = obj.get<UIRect>();
        Vec3 os = obj.world_scale(), cs = canvas.world_scale();
        const float sx = cs.x != 0 ? std::fabs(os.x / cs.x) : 0, sy = cs.y != 0 ? std::fabs(os.y / cs.y) : 0;
        const int px = static_cast<int>(std::lround(text.drawn_size() * sy * lb_.scale));
        if (px < 3 || sx <= 0) return;  // not drawn
        const Vec2 size = rect ? rect->size : Vec2{0, 0};
        const Vec2 pivot = rect ? rect->pivot : Vec2{0.5f, 0.5f};
        const float box_w = size.x * sx * lb_.scale, box_h = size.y * sy * lb_.scale;
        const int wrap = rect ? static_cast<int>(std::lround(box_w)) : 0;
        const float unit = sx * lb_.scale;  // pixels per canvas unit across
        const std::string path = obj.path();
        auto units = [&](float pixels) {
            return std::to_string(static_cast<int>(std::lround(pixels / unit)));
        };
        const int own_px = static_cast<int>(std::lround(text.fontSize * sy * lb_.scale));
        for (const std::string& s : texts_for(path, text.text(), language)) {
            std::optional<Layout> l = font(language).lay_out(s, px, wrap);
            // Large text is drawn large only where its box holds it, as the game draws it.
            if (l && rect && px != own_px && (l->h > box_h + 1 || l->w > wrap + 1))
                l = font(language).lay_out(s, own_px, wrap);
            if (!l) {
                out.push_back({scene, path, s, "cannot be laid out"});
                continue;
            }
            ++checked_;
            if (rect) {
                // A box holds as many lines as fit its height, and always one.
                int rows =
                    1 + std::max(0, static_cast<int>(std::floor((box_h - l->font_height) / l->line_skip)));
                if ((l->lines > rows || l->w > wrap + 1) && first_time(language, path, s))
                    out.push_back({scene, path, s,
                                   units(l->widest_line) + " wide in " + std::to_string(l->lines) +
                                       " line(s), box " + units(box_w) + " x " +
                                       std::to_string(static_cast<int>(size.y)) + " holding " +
                                       std::to_string(rows)});
            }
            if (!obj.active() || scrolled) continue;
            // Where it lands on the window: centred in its box, or at the side it is aligned to.
            Vec3 world =
                obj.transform_point({-pivot.x * size.x + size.x / 2, -pivot.y * size.y + size.y / 2, 0});
            Vec3 local = canvas.inverse_transform_point(world);
            Vec2 c = lb_.to_pixels(canvas_to_screen({local.x, local.y}));
            const int align = text.align == TextAlign::Left ? 0 : text.align == TextAlign::Right ? 2 : 1;
            if (align == 0) c.x += (l->w - box_w) / 2;
            if (align == 2) c.x += (box_w - l->w) / 2;
            const float x0 = c.x - l->w / 2.0f, x1 = c.x + l->w / 2.0f;
            const float y0 = c.y - l->h / 2.0f, y1 = c.y + l->h / 2.0f;
            const PixelRect& v = lb_.view;
            if (x0 < v.x - 1 || x1 > v.x + v.w + 1 || y0 < v.y - 1 || y1 > v.y + v.h + 1)
                out.push_back({scene, path, s,
                               "drawn from (" + std::to_string(std::lround(x0)) + ", " +
                                   std::to_string(std::lround(y0)) + ") to (" +
                                   std::to_string(std::lround(x1)) + ", " + std::to_string(std::lround(y1)) +
                                   ") px, off the " + std::to_string(v.w) + " x " + std::to_string(v.h) +
                                   " window"});
        }
    }

    // Whether a label's text overflows for the first time at this window and language: the
    // screens share their hidden panels, which are reported once.
    bool first_time(Language language, const std::string& path, const std::string& text) {
        return reported_
            .insert(std::to_string(lb_.view.w) + "/" + std::string(language_code(language)) + "/" + path +
                    "/" + text)
            .second;
    }

    Fonts& font(Language language) { return language == Language::English ? english_ : chinese_; }

    Fonts& chinese_;
    Fonts& english_;
    Letterbox lb_;
    std::set<std::string> reported_;
    std::map<std::string, std::string> zh_, en_;
    std::map<std::string, std::vector<std::string>> uses_;
    int checked_ = 0;
};

std::string describe(const std::vector<Misfit>& misfits) {
    std::string s;
    for (const Misfit& m : misfits)
        s += "  " + m.scene + " " + m.path + " \"" + m.text + "\": " + m.why + "\n";
    return s;
}

class FitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!TTF_WasInit()) {
            ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        }
    }
    void SetUp() override {
        std::string error;
        // Chinese in the CJK face; English in the rounded Latin face the desktop draws it with
        // (the CJK face where that is missing, as the game does).
        const std::string font_file = find_font_file(&error);
        ASSERT_FALSE(font_file.empty()) << error;
        std::string latin = find_latin_font_file(&error);
        chinese = std::make_unique<Fonts>(font_file);
        english = std::make_unique<Fonts>(latin.empty() ? font_file : latin);
        fit = std::make_unique<FitCheck>(*chinese, *english, fit_letterbox(kWindows[0].w, kWindows[0].h));
    }

    // Runs the script on a fresh game and checks the screen it leaves in both languages.
    void check_screen(const std::string& name, const std::string& script, std::vector<Misfit>& out) {
        SCOPED_TRACE(name);
        std::ostringstream printed;
        driver::Driver d(driver::DriverOptions{}, printed);
        driver::Outcome r = d.run_script(script);
        ASSERT_EQ(r.code, 0) << r.message;
        fit->check(d.engine(), name + " (zh)", Language::Chinese, out);
        d.engine().set_language(Language::English);
        d.engine().frame(1.0f / 60);
        fit->check(d.engine(), name + " (en)", Language::English, out);
        // Large text, in both languages.
        d.engine().prefs().set_int(kTextSizePrefKey, 1);
        d.engine().frame(1.0f / 60);
        fit->check(d.engine(), name + " (en, large)", Language::English, out);
        d.engine().set_language(Language::Chinese);
        d.engine().frame(1.0f / 60);
        fit->check(d.engine(), name + " (zh, large)", Language::Chinese, out);
    }

    std::unique_ptr<Fonts> chinese, english;
    std::unique_ptr<FitCheck> fit;
};

TEST_F(FitTest, EveryScreenFitsItsBoxesInBothLanguagesAtTheSmallestAndTheFirstWindow) {
    struct Screen {
        const char* name;
        const char* script;
    } screens[] = {
        {"Main", "load Main; frames 2"},
        {"Main settings", "load Main; frames 2; tap Canvas/MainContent/btn_Setting; frames 60"},
        {"Main exit prompt", "load Main; frames 2; tap Canvas/MainContent/btn_Exit; frames 60"},
        // A saved endless run at its longest, offered again.
        {"Main endless prompt",
         "pref WatchAds int 1; pref SaveScore int 9999999; pref SaveWave int 119; pref SaveHealth int 1; "
         "load Main; frames 2; tap Canvas/MainContent/btn_StartEndLess; until shown "
         "Canvas/panel_BeforeEndLess 1; "
         "frames 60"},
        {"Loading", "load Loading; frames 1"},
        {"Map_Level", "load Map_Level; frames 2"},
        {"Map_Level shop",
         "load Map_Level; frames 2; tap Canvas/Scroll/Path/Levels/Level1; until shown Canvas/panelStart 1; "
         "frames 60"},
        {"Map_Level bonus",
         "load Map_Level; frames 2; tap Canvas/TopBar/btn_AddCoin; until shown Canvas/panel_BonusGOLD 1; "
         "frames 60"},
        {"Level1", "load Level1; frames 30"},
        {"Level1 pause", "load Level1; frames 30; back; until shown GameManager/Canvas/Pause 1; frames 60"},
        {"Endless", "load Level40; frames 30"},
        // The result panels as a run ends: won by the bot, lost by a craft nobody flies.
        {"Level1 victory",
         "load Level1; frames 2; autoplay on; untouchable on; until shown "
         "GameManager/Canvas/Victory/Box/Next 200; "
         "frames 60"},
        {"Level2 defeat", "load Level2; frames 2; until shown GameManager/Canvas/Defeat 200; frames 240"},
        {"Endless defeat", "load Level40; frames 2; until shown GameManager/Canvas/Defeat 300; frames 240"},
    };
    std::vector<Misfit> misfits;
    for (const Window& window : kWindows) {
        fit->set_window(window.w, window.h);
        const std::string at = std::to_string(window.w) + "x" + std::to_string(window.h) + " ";
        for (const Screen& s : screens) check_screen(at + s.name, s.script, misfits);
        // The desktop's own card over a watched replay: its title line on a 700 x 72 shade.
        for (Language language : kLanguages)
            fit->check_card(at + (language == Language::English ? "replay title (en)" : "replay title (zh)"),
                            "watch.title", 40, 700, 72, language, misfits);
    }
    EXPECT_GT(fit->checked(), 100);  // the scenes' texts were reached at all
    EXPECT_TRUE(misfits.empty()) << misfits.size()
                                 << " texts do not fit (widths and boxes in canvas units):\n"
                                 << describe(misfits);
}

// The check itself, on a made-up canvas: it names what overflows its box or runs off the window,
// and passes what fits.
TEST_F(FitTest, NamesATextThatOverflowsItsBoxOrRunsOffTheWindow) {
    struct Case {
        const char* what;
        const char* text;
        Vec2 box;
        Vec3 at;
        bool fits;
    } cases[] = {
        {"a short label in a wide box", "Wave 120", {600, 80}, {0, 0, 0}, true},
        {"one line wider than its one-line box", "Wave 120 · Score 9999999", {300, 80}, {0, 0, 0}, false},
        {"two lines where the box holds one", "Watch Ad\nnow", {600, 70}, {0, 0, 0}, false},
        {"two lines in a box tall enough", "Watch Ad\nnow", {600, 200}, {0, 0, 0}, true},
        {"a label that fits its box but hangs off the right edge", "Wave 120", {600, 80}, {500, 0, 0}, false},
        {"a label below the bottom edge", "Wave 120", {600, 80}, {0, -960, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto engine = headless::make_engine();
        SceneObject& canvas = engine->create("Canvas");
        canvas.add<Canvas>();
        SceneObject& label = engine->create("Label", &canvas);
        label.add<UIRect>()->size = c.box;
        Text* t = label.add<Text>();
        t->fontSize = 52;
        t->set_text(c.text);
        label.set_local_position(c.at);
        std::vector<Misfit> misfits;
        fit->check(*engine, "made-up", Language::Chinese, misfits);
        if (c.fits) {
            EXPECT_TRUE(misfits.empty()) << describe(misfits);
        } else {
            ASSERT_EQ(misfits.size(), 1u) << describe(misfits);
            EXPECT_EQ(misfits[0].scene, "made-up");
            EXPECT_EQ(misfits[0].path, "Canvas/Label");
            EXPECT_EQ(misfits[0].text, c.text);
        }
    }
}

// A label that still shows Chinese is measured in English as the English of its key, with its
// counters at their widest; one already in English is measured as it is.
TEST_F(FitTest, EnglishIsTheKeysEnglishWithCountersAtTheirWidest) {
    const auto en = read_table("en");
    struct Case {
        const char* path;
        const char* shown;
        Language language;
        std::string expected;
    } cases[] = {
        {"GameManager/Canvas/WaveEndLessInScene", "波 : 1", Language::English, widest(en.at("hud.wave"), {})},
        {"GameManager/Canvas/WaveEndLessInScene", "波 : 1", Language::Chinese, "波 : 120"},
        {"GameManager/Canvas/Score", "分数 : 0", Language::Chinese, "分数 : 9999999"},
        {"Canvas/TopBar/Coins/Amount", "0", Language::English, "99999"},
        {"PanelPause/Box/Coins/Label", "看广告 +2000", Language::English, en.at("pause.coins_ad")},
        {"Canvas/Anything", en.at("pause.coins_ad").c_str(), Language::English, en.at("pause.coins_ad")},
        {"Canvas/Name", "Henstorm", Language::English, "Henstorm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " showing " + c.shown);
        std::vector<std::string> texts = fit->texts_for(c.path, c.shown, c.language);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.expected), texts.end())
            << "got " << ::testing::PrintToString(texts);
    }
}

}  // namespace
}  // namespace hs::sdl

// The main menu's settings panel: every on/off row stored, shown as stored and applied, the
// language switch, and the rows laid out inside a 360 x 640 screen without covering each other.
#include <algorithm>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "platform/text_table.h"
#include "screen_fixture.h"
#include "ui/pref_switch.h"

namespace hs::test {
namespace {

const std::string kPanel = "Canvas/panel_Setting/";

class SettingsPanelTest : public ScreenTest {
protected:
    void open_settings() {
        load("Main");
        frames(1);
        tap("Canvas/MainContent/btn_Setting");
        frames(1);
    }
    void close_settings() { tap(kPanel + "btn_ExitSetting"); }
};

struct RowCase {
    const char* row;
    const char* face;  // btn_<face>On lies over btn_<face>Off
    keys::Key<int> key;
    bool on_when_absent;
};

// Every on/off row of the panel, with the key it keeps; a misspelt key in the scene fails here.
const RowCase kRows[] = {
    {"SoundRow", "Sound", keys::Sound, true},
    {"MusicRow", "Music", keys::Music, true},
    {"VibrateRow", "Vibrate", keys::Vibrate, true},
    {"RelativeDragRow", "RelativeDrag", keys::RelativeDrag, false},
    {"ReduceMotionRow", "ReduceMotion", keys::ReduceMotion, false},
    {"TextSizeRow", "TextSize", keys::TextSize, false},
    {"ColourSafeRow", "ColourSafe", keys::ColourSafeShots, false},
};

TEST_F(SettingsPanelTest, EveryRowIsStoredShownAsStoredAndPlaysTheCue) {
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(c.row);
        engine.reset();  // a fresh store: the key is absent
        engine = headless::make_engine();
        open_settings();
        const std::string row = kPanel + c.row + "/";
        const std::string on = row + "btn_" + c.face + "On", off = row + "btn_" + c.face + "Off";
        EXPECT_EQ(comp<PrefSwitch>(kPanel + c.row).key, c.key.name);
        EXPECT_EQ(shown(on), c.on_when_absent);

        const int cues = clicks();
        if (c.on_when_absent) tap(on);  // off first, so both presses are seen from a known state
        tap(off);
        EXPECT_EQ(keys::read(prefs(), c.key), 1);
        EXPECT_TRUE(shown(on));
        EXPECT_EQ(clicks(), cues + (c.on_when_absent ? 2 : 1));

        // Reopened in a new menu, the face shows the stored value; a press turns it off.
        close_settings();
        open_settings();
        EXPECT_TRUE(shown(on));
        tap(on);
        EXPECT_EQ(keys::read(prefs(), c.key), 0);
        EXPECT_FALSE(shown(on));
        EXPECT_TRUE(shown(off));

        // Changed elsewhere while the panel was closed: the panel follows the store.
        close_settings();
        keys::write(prefs(), c.key, 1);
        tap("Canvas/MainContent/btn_Setting");
        EXPECT_TRUE(shown(on));
    }
}

TEST_F(SettingsPanelTest, LargeTextDrawsEveryLabelLargerAtOnce) {
    open_settings();
    const std::vector<std::string> labels = {"Title", "SoundRow/Label", "LanguageRow/btn_Language/Label",
                                             "btn_ExitSetting/Label"};
    std::vector<float> normal;
    for (const std::string& l : labels) {
        const Text& t = comp<Text>(kPanel + l);
        EXPECT_EQ(t.drawn_size(), t.fontSize) << l;
        normal.push_back(t.fontSize);
    }
    tap(kPanel + "TextSizeRow/btn_TextSizeOff");
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_FLOAT_EQ(comp<Text>(kPanel + labels[i]).drawn_size(), normal[i] * kLargeTextScale) << labels[i];
    tap(kPanel + "TextSizeRow/btn_TextSizeOn");
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(comp<Text>(kPanel + labels[i]).drawn_size(), normal[i]) << labels[i];
}

TEST_F(SettingsPanelTest, TheLanguageSwitchNamesTheLanguageAndStoresTheOther) {
    const std::string button = kPanel + "LanguageRow/btn_Language";
    open_settings();
    EXPECT_EQ(comp<Text>(button + "/Label").text(), "中文");
    const int cues = clicks();
    tap(button);
    EXPECT_EQ(engine->texts().language(), Language::English);
    EXPECT_EQ(get_string("Language"), "en");
    EXPECT_EQ(comp<Text>(button + "/Label").text(), "English");
    EXPECT_EQ(clicks(), cues + 1);

    // A new menu shows the stored language; the next press goes back to Chinese.
    close_settings();
    open_settings();
    EXPECT_EQ(comp<Text>(button + "/Label").text(), "English");
    tap(button);
    EXPECT_EQ(get_string("Language"), "zh");
    EXPECT_EQ(comp<Text>(button + "/Label").text(), "中文");

    // Switched from elsewhere (a script) while the panel shows: the name follows next frame.
    engine->set_language(Language::English);
    frames(1);
    EXPECT_EQ(comp<Text>(button + "/Label").text(), "English");
}

// A control's rectangle on the 1080 x 1920 reference canvas (a 360 x 640 screen at a third).
struct Box {
    std::string name;
    float left, right, bottom, top;
    float width() const { return right - left; }
    float height() const { return top - bottom; }
    bool inside(const Box& o) const {
        return left >= o.left && right <= o.right && bottom >= o.bottom && top <= o.top;
    }
    bool overlaps(const Box& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
};

class SettingsLayoutTest : public SettingsPanelTest {
protected:
    Box box(const std::string& path) {
        SceneObject& o = at(kPanel + path);
        const SceneObject& canvas = at("Canvas");
        const UIRect& r = comp<UIRect>(kPanel + path);
        const Vec3 cs = canvas.world_scale(), os = o.world_scale();
        const Vec3 p = o.position() - canvas.position();
        const float cx = p.x / cs.x, cy = p.y / cs.y, w = r.size.x * os.x / cs.x, h = r.size.y * os.y / cs.y;
        return {path, cx - r.pivot.x * w, cx + (1 - r.pivot.x) * w, cy - r.pivot.y * h, cy + (1 - r.pivot.y) * h};
    }
    // The rows in the panel, top to bottom.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const SceneObject* c : at("Canvas/panel_Setting").children())
            if (c->name().size() > 3 && c->name().substr(c->name().size() - 3) == "Row") out.push_back(c->name());
        return out;
    }
    // A row's controls: its icon, its label and its switch faces or button.
    std::vector<Box> controls(const std::string& row) {
        std::vector<Box> out;
        for (const SceneObject* c : at(kPanel + row).children()) out.push_back(box(row + "/" + c->name()));
        return out;
    }
    static Box around(const std::vector<Box>& boxes, const std::string& name) {
        Box b{name, 1e9f, -1e9f, 1e9f, -1e9f};
        for (const Box& x : boxes) {
            b.left = std::min(b.left, x.left);
            b.right = std::max(b.right, x.right);
            b.bottom = std::min(b.bottom, x.bottom);
            b.top = std::max(b.top, x.top);
        }
        return b;
    }
};

TEST_F(SettingsLayoutTest, EveryRowFitsThePanelOnAPortraitScreenWithoutScrollingOrOverlap) {
    open_settings();
    const Box screen{"screen", -kCanvasWidth / 2, kCanvasWidth / 2, -kCanvasHeight / 2, kCanvasHeight / 2};
    const Box panel = box("Panel");
    EXPECT_TRUE(panel.inside(screen));

    const std::vector<std::string> names = rows();
    ASSERT_EQ(names.size(), std::size(kRows) + 1);  // the on/off rows and the language row
    std::vector<Box> blocks = {box("Title"), box("btn_ExitSetting")};
    for (const std::string& row : names) {
        SCOPED_TRACE(row);
        const std::vector<Box> parts = controls(row);
        for (const Box& p : parts) EXPECT_TRUE(p.inside(panel)) << p.name;
        // Within a row the icon, the label and the switch lie side by side; the on and off
        // faces lie on each other.
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                const bool faces = parts[i].name.find("btn_") != std::string::npos &&
                                   parts[j].name.find("btn_") != std::string::npos;
                if (!faces) {
                    EXPECT_FALSE(parts[i].overlaps(parts[j])) << parts[i].name << " / " << parts[j].name;
                }
            }
        blocks.push_back(around(parts, row));
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(blocks[i].inside(panel)) << blocks[i].name;
        for (std::size_t j = i + 1; j < blocks.size(); ++j)
            EXPECT_FALSE(blocks[i].overlaps(blocks[j])) << blocks[i].name << " / " << blocks[j].name;
    }
}

// Every press target at least 44 px tall and 80 px wide on a 360 x 640 screen (a third of the
// reference canvas), and every label's box tall enough for its large text.
TEST_F(SettingsLayoutTest, EveryControlIsAComfortableTargetAndEveryLabelHoldsItsLargeText) {
    open_settings();
    constexpr float kScreenPerCanvas = 360.0f / kCanvasWidth;
    for (const std::string& row : rows())
        for (const SceneObject* c : at(kPanel + row).children()) {
            const std::string path = row + "/" + c->name();
            const Box b = box(path);
            if (c->get<Button>()) {
                EXPECT_GE(b.height() * kScreenPerCanvas, 44.0f) << path;
                EXPECT_GE(b.width() * kScreenPerCanvas, 80.0f) << path;
            }
            if (const Text* t = c->get<Text>()) {
                EXPECT_GE(b.height(), t->fontSize * kLargeTextScale * 1.2f) << path;
            }
        }
}

}  // namespace
}  // namespace hs::test

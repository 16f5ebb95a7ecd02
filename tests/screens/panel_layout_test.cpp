// The in-level panels' layout as the template files place it: controls that share a parent do
// not cover one another (a corner button over a title bar, the coin row over a button, the
// shop's notice over a price or a button).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace hs::testing {
namespace {

using nlohmann::json;

const std::string kTemplates = std::string(HENSTORM_SOURCE_DIR) + "/content/templates/";

json read_template(const std::string& name) {
    std::ifstream in(kTemplates + name + ".json");
    if (!in) throw std::runtime_error("no template " + name);
    return json::parse(in);
}

// The object at a slash path below the template's root.
const json& child(const json& root, const std::string& path) {
    const json* at = &root;
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
        const json* next = nullptr;
        if (auto kids = at->find("children"); kids != at->end())
            for (const json& c : *kids)
                if (c.value("name", "") == part) next = &c;
        if (!next) throw std::runtime_error("no object " + path);
        at = next;
    }
    return *at;
}

struct Rect {
    float x0, y0, x1, y1;
};

// Its rectangle in its parent's frame (the pivot is the centre).
Rect rect_of(const json& o) {
    float x = 0, y = 0, w = 0, h = 0;
    if (o.contains("position")) x = o["position"][0], y = o["position"][1];
    if (auto comps = o.find("components"); comps != o.end())
        for (const json& c : *comps)
            if (c.value("type", "") == "UIRect") w = c["size"][0], h = c["size"][1];
    return {x - w / 2, y - h / 2, x + w / 2, y + h / 2};
}

bool overlap(const Rect& a, const Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

TEST(PanelLayoutTest, ControlsSharingAParentDoNotCoverOneAnother) {
    struct Case {
        const char* panel;
        const char* parent;
        const char* a;
        const char* b;
    } cases[] = {
        {"PanelVictory", "Box", "Share", "Title"},
        {"PanelBeforePlay", "BonusGOLD", "Close", "Title"},
        {"PanelPause", "Box", "Gold", "Home"},
        {"PanelPause", "Box", "Gold", "Coins"},
        {"PanelBeforePlay", "UI", "NoGold", "Back"},
        {"PanelBeforePlay", "UI", "NoGold", "Start"},
        {"PanelBeforePlay", "UI", "NoGold", "Continue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + ": " + c.a + " and " + c.b);
        const json root = read_template(c.panel);
        const json& parent = child(root, c.parent);
        EXPECT_FALSE(overlap(rect_of(child(parent, c.a)), rect_of(child(parent, c.b))));
    }
    // The result rows each mode shows together, and where the first of a mode's hidden rows
    // would leave a gap: none of them share a line and they fill the lines from the top.
    const json defeat = read_template("PanelDefeat");
    const json& box = child(defeat, "Box");
    const std::vector<std::vector<std::string>> modes = {
        {"Score", "Time", "Bonus", "Total", "HighScore"},         // a campaign level
        {"Score", "Time", "Wave", "HighScoreEL", "HighScore"},    // the endless mode
    };
    for (const auto& rows : modes) {
        SCOPED_TRACE(rows[2]);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const Rect above = rect_of(child(box, rows[i - 1])), below = rect_of(child(box, rows[i]));
            EXPECT_FALSE(overlap(above, below)) << rows[i - 1] << " and " << rows[i];
            EXPECT_LT(above.y0 - below.y1, 20) << "a gap between " << rows[i - 1] << " and " << rows[i];
        }
    }

    // The notice sits below the boosts' price labels, which hang under their buttons.
    const json shop = read_template("PanelBeforePlay");
    const json& ui = child(shop, "UI");
    const Rect notice = rect_of(child(ui, "NoGold"));
    for (const char* boost : {"Bullet", "Power", "Heath"}) {
        SCOPED_TRACE(boost);
        const Rect button = rect_of(child(ui, boost));
        const Rect price = rect_of(child(child(ui, boost), "Price"));
        const float price_bottom = (button.y0 + button.y1) / 2 + price.y0;
        EXPECT_LT(notice.y1, price_bottom);
    }
}

// The in-level strip: every label and the pause button inside it, none over another (the
// endless mode adds the lives and rockets to the second row), and its lower edge above the
// highest parked chickens and the bosses' domes, so nothing of the field hides under it; each
// boss's health bar in the gap, over its crown and not across it.
TEST(PanelLayoutTest, TheLevelStripHoldsItsLabelsAndClearsTheField) {
    const json shell = read_template("LevelShell");
    const json& canvas = child(shell, "Canvas");
    const Rect bar = rect_of(child(canvas, "HudBar"));
    const std::vector<std::string> campaign = {"Score", "Time", "LevelInfo", "Power", "PauseButton"};
    const std::vector<std::string> endless = {"Score",      "Time",       "WaveEndLessInScene", "Power",
                                              "HeartIcon1", "HeartIcon2", "HeartText",          "RocketIcon",
                                              "RocketText", "PauseButton"};
    for (const auto& items : {campaign, endless}) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Rect r = rect_of(child(canvas, items[i]));
            EXPECT_TRUE(r.x0 >= bar.x0 && r.x1 <= bar.x1 && r.y0 >= bar.y0 && r.y1 <= bar.y1)
                << items[i] << " sticks out of the strip";
            for (std::size_t j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(overlap(r, rect_of(child(canvas, items[j])))) << items[i] << " and " << items[j];
        }
    }
    // World units to canvas units: the camera shows 12 units over the canvas's 1920.
    constexpr float kCanvasPerUnit = 1920.0f / 12;
    constexpr float kTopChickenHead = 4.75f + 0.4f;  // the highest slot (y 4.75), half a chicken up
    EXPECT_GT(bar.y0, kTopChickenHead * kCanvasPerUnit);
    std::ifstream sprites_in(std::string(HENSTORM_SOURCE_DIR) + "/content/art/sprites.json");
    const json sprites = json::parse(sprites_in);
    for (const char* boss : {"Boss1", "Boss2", "Boss3", "Boss4", "Boss5", "Boss6"}) {
        SCOPED_TRACE(boss);
        // The highest point of its route once in (the first point is off the top, where it
        // enters from), plus half its picture's height.
        const json b = read_template(boss);
        const json& route = child(b, "Path")["children"];
        float top = route[1]["position"][1];
        for (std::size_t i = 1; i < route.size(); ++i)
            top = std::max(top, route[i]["position"][1].get<float>());
        std::string sprite;
        for (const json& c : child(b, "Body")["components"])
            if (c.value("type", "") == "SpriteRenderer") sprite = c["sprite"];
        const float half_height = sprites["sprites"][sprite]["size"][1].get<float>() / 2;
        EXPECT_GT(bar.y0, (top + half_height) * kCanvasPerUnit);
        // Its health bar lies between the two: under the strip, over its crown at its highest.
        for (const char* part : {"HealthBack", "HealthFill"}) {
            SCOPED_TRACE(part);
            const json& p = child(b, part);
            std::string art;
            for (const json& c : p["components"])
                if (c.value("type", "") == "SpriteRenderer") art = c["sprite"];
            const float y = p["position"][1], scale_y = p.contains("scale") ? p["scale"][1].get<float>() : 1.0f;
            const float half = sprites["sprites"][art]["size"][1].get<float>() * scale_y / 2;
            EXPECT_LT((y + half) * kCanvasPerUnit, bar.y0);
            EXPECT_GT(y - half, top + half_height);
        }
    }
}

}  // namespace
}  // namespace hs::testing

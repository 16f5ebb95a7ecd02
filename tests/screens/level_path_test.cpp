// The compact form of the level map's path: what it builds, and the entries it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/scene_expand.h"
#include "screens/level_path.h"

namespace hs {
namespace {

using nlohmann::json;

// Checks what expand_level_path makes of one compact JSON entry: a scroll view whose content holds
// the worlds, a button per level and the dotted segments between them. The tests share entry() as
// a valid starting point and change copies of it, while child() finds built objects by name so
// that their order matters little. Button positions are measured first, and the segments, dots and
// titles are then judged against them. The last test breaks the entry one key at a time and
// expects an ExpandError.
json entry() {
    // Two worlds of three levels give the 6 buttons and 5 segments expected below. World Two has
    // no colour, so the valid entry also shows that a colour may be left out.
    return {{"expand", "LevelPath"},
            {"name", "Scroll"},
            {"viewport", {1080, 1500}},
            {"perWorld", 3},
            {"step", 200},
            {"worldGap", 100},
            {"worlds", {{{"name", "One"}, {"color", {1, 0, 0, 0.5}}}, {{"name", "Two"}}}}};
}

// Looks only at direct children and returns the first match, or null if there is none. The pointer
// leads into the given json, so that document must outlive it. An object without a "name" counts
// as having an empty one.
const json* child(const json& o, const std::string& name) {
    for (const json& c : o["children"])
        if (c.value("name", "") == name) return &c;
    return nullptr;
}

TEST(LevelPathTest, BuildsTheViewTheWorldsTheButtonsAndTheSegmentsBetweenThem) {
    ExpandContext ctx(".");
    // The view names its content by full path, so the expander has to know where the entry sits:
    // "Canvas" plus "Scroll" plus "Path".
    ctx.set_parent_path("Canvas");
    json out = expand_level_path(entry(), ctx);
    ASSERT_EQ(out.size(), 1u);
    const json& scroll = out[0];
    EXPECT_EQ(scroll["name"], "Scroll");
    const json& view = scroll["components"][1];
    EXPECT_EQ(view["type"], "ScrollView");
    EXPECT_EQ(view["content"], "Canvas/Scroll/Path");  // a path from the scene's top
    EXPECT_EQ(view["verticalNormalizedPosition"], 0);
    EXPECT_EQ(scroll["components"][2]["type"], "ScrollMain");

    const json& path = scroll["children"][0];
    const double height = view["contentHeight"].get<double>();
    ASSERT_NE(child(path, "World1"), nullptr);
    ASSERT_NE(child(path, "World2"), nullptr);
    EXPECT_EQ(child(path, "World3"), nullptr);
    EXPECT_EQ((*child(path, "World1"))["components"][1]["color"], json({1, 0, 0, 0.5}));

    const json& levels = *child(path, "Levels");
    ASSERT_EQ(levels["children"].size(), 6u);
    // Positions are centred on the content, so its bottom edge is at minus half the height.
    // Measured from there, the six buttons stand at 330, 530, 730, 1030, 1230 and 1430.
    double last_y = -height / 2;
    for (std::size_t i = 0; i < 6; ++i) {
        const json& b = levels["children"][i];
        EXPECT_EQ(b["template"], "MapLevelButton");
        EXPECT_EQ(b["name"], "Level" + std::to_string(i + 1));
        EXPECT_EQ(b["overrides"]["Number"]["Text"]["text"], std::to_string(i + 1));
        const double y = b["position"][1].get<double>();
        // Upward from the bottom, a world's gap between levels 3 and 4, inside the content.
        EXPECT_NEAR(y - last_y, i == 0 ? 330 : i == 3 ? 300 : 200, 0.2) << "level " << i + 1;
        EXPECT_LT(y, height / 2);
        last_y = y;
    }

    const json& segments = *child(path, "Paths");
    ASSERT_EQ(segments["children"].size(), 5u);
    for (std::size_t j = 0; j < 5; ++j) {
        const json& seg = segments["children"][j];
        // Segments are built hidden; the map shows the ones leading up to the player's frontier.
        EXPECT_EQ(seg["shown"], false);
        const json& a = levels["children"][j]["position"];
        const json& b = levels["children"][j + 1]["position"];
        const double mx = seg["position"][0].get<double>(), my = seg["position"][1].get<double>();
        // A segment sits at the midpoint of its two buttons, which makes each dot's own position
        // an offset from that midpoint.
        EXPECT_NEAR(mx, (a[0].get<double>() + b[0].get<double>()) / 2, 0.1);
        EXPECT_NEAR(my, (a[1].get<double>() + b[1].get<double>()) / 2, 0.1);
        // From the midpoint to either button's centre. With a rise of 200 and no sideways shift
        // this is 100, so a dot must lie within 25 of the middle.
        const double half = std::hypot(b[0].get<double>() - a[0].get<double>(), b[1].get<double>() - a[1].get<double>()) / 2;
        // Without a least number of dots, the loop below would pass on an empty segment.
        ASSERT_GE(seg["children"].size(), 2u);
        for (const json& dot : seg["children"]) {
            EXPECT_EQ(dot["template"], "MapPathDot");
            const double d = std::hypot(dot["position"][0].get<double>(), dot["position"][1].get<double>());
            EXPECT_LT(d, half - 75) << "a dot inside a button, segment " << j + 1;  // between the rims
        }
    }
    ASSERT_NE(child(path, "SaveZone"), nullptr);
    EXPECT_EQ((*child(path, "SaveZone"))["position"], levels["children"][0]["position"]);
}

// The dots never cover text: the number plate under each button, or the title of the world a
// path enters. Those dots are kept (hidden), so every segment still has its full row of dots.
TEST(LevelPathTest, DotsOverANumberPlateOrAWorldTitleStayHidden) {
    ExpandContext ctx(".");
    json e = entry();
    // The wider step and gap raise level 4 by 215 + 150 = 365 above level 3, leaving room for dots
    // at the world title.
    e["step"] = 215;
    e["worldGap"] = 150;
    const json out = expand_level_path(e, ctx);
    const json& path = out[0]["children"][0];
    const json& levels = *child(path, "Levels");
    const json& world2 = *child(path, "World2");
    const json& title = world2["children"][0];
    // Child positions are relative to the parent, so both are added to compare the title with dots
    // in the content's coordinates.
    const double title_y = world2["position"][1].get<double>() + title["position"][1].get<double>();
    int hidden_near_plate = 0, hidden_on_title = 0;
    const json& segments = (*child(path, "Paths"))["children"];
    for (std::size_t j = 0; j < segments.size(); ++j) {
        const json& seg = segments[j];
        const json& upper = levels["children"][j + 1]["position"];
        for (const json& dot : seg["children"]) {
            const double x = seg["position"][0].get<double>() + dot["position"][0].get<double>();
            const double y = seg["position"][1].get<double>() + dot["position"][1].get<double>();
            // Only the upper button matters: its plate hangs below it, where the path arrives.
            const bool near_plate = std::hypot(x - upper[0].get<double>(), y - upper[1].get<double>()) < 110;
            // With three levels in a world, segment index 2 joins levels 3 and 4 and is the only
            // one to enter World2.
            const bool on_title = j == 2 && std::abs(x) < 270 && std::abs(y - title_y) < 55;
            SCOPED_TRACE("segment " + std::to_string(j + 1));
            // A dot without a "shown" key counts as visible. The equality works both ways: a dot
            // clear of all text must not be hidden either.
            EXPECT_EQ(dot.value("shown", true), !(near_plate || on_title));
            hidden_near_plate += near_plate;
            hidden_on_title += on_title;
        }
    }
    EXPECT_GT(hidden_near_plate, 0);  // the layout does put dots there, so the rule is exercised
    EXPECT_GT(hidden_on_title, 0);
}

TEST(LevelPathTest, RefusesEntriesItCannotLayOut) {
    struct Case {
        const char* what;
        // Keys to replace in a valid entry; a null value removes the key instead.
        json patch;
    };
    const Case cases[] = {
        {"no viewport", {{"viewport", nullptr}}},
        {"a flat viewport", {{"viewport", {1080}}}},
        {"no worlds", {{"worlds", json::array()}}},
        {"a world without a name", {{"worlds", {{{"color", {1, 1, 1}}}}}}},
        {"a colour of two numbers", {{"worlds", {{{"name", "A"}, {"color", {1, 1}}}}}}},
        {"no levels in a world", {{"perWorld", 0}}},
        {"a step of nothing", {{"step", 0}}},
        {"a path for a name", {{"name", "A/B"}}},
        {"an unknown key", {{"levels", 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh entry for each case, so that just one thing is wrong with it.
        json e = entry();
        for (auto& [k, v] : c.patch.items()) {
            if (v.is_null()) e.erase(k);
            else e[k] = v;
        }
        ExpandContext ctx(".");
        // Only ExpandError passes; an exception from the json library itself would fail the case.
        EXPECT_THROW(expand_level_path(e, ctx), ExpandError);
    }
}

}  // namespace
}  // namespace hs

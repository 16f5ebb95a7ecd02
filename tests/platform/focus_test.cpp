// Keys and pads through the engine's input: the steering touch, the focus among reachable
// buttons, submit, and shortcuts.
#include "platform/focus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/ui_fixture.h"

namespace hs {
namespace {

class FocusTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = &canvas(0);
    }

    std::string focused() {
        Button* b = input().focused();
        return b ? b->object().name() : "";
    }
    // A 2 x 2 grid: A B over C D (canvas y up).
    void grid() {
        button(*root, "A", {-200, 200});
        button(*root, "B", {200, 200});
        button(*root, "C", {-200, -200});
        button(*root, "D", {200, -200});
    }
    SceneObject& steered(Vec3 at, testing::PointerTally& hooks) {
        SceneObject& o = engine->create("Craft");
        o.set_position(at);
        o.add<testing::PointerProbe>()->tally = &hooks;
        input().set_steer_target(&o);
        return o;
    }

    SceneObject* root = nullptr;
};

TEST_F(FocusTest, DirectionsMoveTheFocusToTheNearestButtonThatWay) {
    grid();
    frames();
    EXPECT_EQ(focused(), "") << "no ring before a key is used";
    struct Step {
        NavKey key;
        const char* to;
    };
    // The focus starts on the first button in reading order and the first key already moves
    // it from there; a way with no button keeps it where it is; Next and Previous go round.
    const Step steps[] = {{NavKey::Right, "B"},    {NavKey::Right, "B"}, {NavKey::Down, "D"},
                          {NavKey::Left, "C"},     {NavKey::Up, "A"},    {NavKey::Previous, "D"},
                          {NavKey::Next, "A"},     {NavKey::Next, "B"}};
    for (const Step& s : steps) {
        input().navigate(s.key);
        frames();
        EXPECT_EQ(focused(), s.to) << "after key " << static_cast<int>(s.key);
    }
    input().submit();
    frames();
    EXPECT_EQ(clicks, std::vector<std::string>{"B"});
}

TEST_F(FocusTest, OnlyReachableButtonsTakeTheFocus) {
    grid();
    engine->find("B")->hide();
    engine->find("C")->get<Button>()->interactable = false;
    // D lies under a panel on a higher canvas that swallows touches.
    SceneObject& top = canvas(5);
    SceneObject& blocker = engine->create("Blocker", &top);
    blocker.set_local_position({200, -200, 0});
    blocker.add<UIRect>()->size = {300, 300};
    blocker.add<Image>()->raycastTarget = true;
    frames();
    for (NavKey k : {NavKey::Next, NavKey::Next, NavKey::Right, NavKey::Down}) {
        input().navigate(k);
        frames();
        EXPECT_EQ(focused(), "A");
    }
}

TEST_F(FocusTest, APanelOpeningOverTheFocusTakesItAndATouchHidesIt) {
    grid();
    input().navigate(NavKey::Up);  // no button up there: the ring shows where the focus starts
    frames();
    ASSERT_EQ(focused(), "A");
    // A pause panel: a full-screen blocker with two buttons, on top.
    SceneObject& top = canvas(10);
    SceneObject& panel = engine->create("Panel", &top);
    panel.add<UIRect>()->size = {kCanvasWidth, kCanvasHeight};
    panel.add<Image>()->raycastTarget = true;
    button(panel, "Resume", {0, 100});
    button(panel, "Home", {0, -100});
    frames();
    EXPECT_EQ(focused(), "Resume");
    input().navigate(NavKey::Down);
    frames();
    EXPECT_EQ(focused(), "Home");
    input().submit();
    frames();
    EXPECT_EQ(clicks, std::vector<std::string>{"Home"});

    top.hide();
    frames();
    EXPECT_EQ(focused(), "A") << "back to the screen under it";
    input().touch_down(0, {5, 5});
    input().touch_up(0);
    frames();
    EXPECT_EQ(focused(), "");
    input().back();  // a phone's back button brings no ring back
    frames();
    EXPECT_EQ(focused(), "");
    input().submit();  // the first submit after a touch only shows the focus again
    frames();
    EXPECT_EQ(focused(), "A");
    EXPECT_EQ(clicks.size(), 1u);
}

// A marked button is where the focus starts instead of the first in reading order; one shown
// later takes the focus once, and the player's own moves stand after that.
TEST_F(FocusTest, AMarkedButtonTakesTheFocusWhenItsScreenOpensOrItAppears) {
    button(*root, "A", {-200, 200});
    button(*root, "B", {200, 200});
    button(*root, "C", {-200, -200});
    button(*root, "D", {200, -200}).object().add<DefaultFocus>();
    Button& later = button(*root, "Later", {0, -600});
    later.object().add<DefaultFocus>();
    later.object().hide();
    frames();
    input().navigate(NavKey::Left);
    frames();
    EXPECT_EQ(focused(), "C") << "from D, not from A, the first in reading order";
    later.object().show();
    frames();
    EXPECT_EQ(focused(), "Later") << "shown after the screen opened, it takes the focus";
    input().navigate(NavKey::Up);
    frames(5);
    EXPECT_NE(focused(), "Later") << "once only";

    // Hidden, it counts for nothing; shown while keys are not in use, it waits for the first key.
    later.object().hide();
    input().touch_down(0, {5, 5});
    input().touch_up(0);
    frames();
    later.object().show();
    frames();
    EXPECT_EQ(focused(), "");
    input().navigate(NavKey::Next);
    frames();
    EXPECT_EQ(focused(), "C") << "the first key after a touch brings the ring back where it was";
    engine->find("C")->hide();
    frames();
    EXPECT_EQ(focused(), "D") << "chosen anew: of two marked, the first in reading order";
}

// Closing a panel gives the focus back to the button it covered, a panel over a panel too;
// an opener hidden meanwhile gives way to the screen's marked button.
TEST_F(FocusTest, AClosedPanelGivesTheFocusBackToTheButtonItCovered) {
    grid();
    engine->find("B")->add<DefaultFocus>();
    auto panel = [&](int order, const char* name) -> SceneObject& {
        SceneObject& top = canvas(order);
        SceneObject& p = engine->create(std::string(name) + "Panel", &top);
        p.add<UIRect>()->size = {kCanvasWidth, kCanvasHeight};
        p.add<Image>()->raycastTarget = true;
        button(p, name, {0, 0});
        top.hide();
        return top;
    };
    SceneObject& first = panel(10, "First");
    SceneObject& second = panel(20, "Second");
    frames();
    input().navigate(NavKey::Down);  // from B, the marked one
    frames();
    ASSERT_EQ(focused(), "D");

    struct Step {
        SceneObject* show;
        SceneObject* hide;
        const char* to;
    };
    const Step steps[] = {{&first, nullptr, "First"},  {&second, nullptr, "Second"},
                          {nullptr, &second, "First"}, {nullptr, &first, "D"},
                          {&first, nullptr, "First"},  {nullptr, engine->find("D"), "First"},
                          {nullptr, &first, "B"}};
    for (const Step& s : steps) {
        if (s.show) s.show->show();
        if (s.hide) s.hide->hide();
        frames();
        EXPECT_EQ(focused(), s.to) << "after " << (s.show ? "showing " : "hiding ")
                                   << (s.show ? s.show : s.hide)->name();
    }
}

// A level map: ten buttons down a scroll view that shows three at a time. The focus walks
// through all of them, each scrolled into sight as it takes the focus.
TEST_F(FocusTest, ButtonsScrolledAwayAreBroughtIntoViewByTheFocus) {
    SceneObject& v = engine->create("View", root);
    SceneObject& content = engine->create("Content", &v);
    ScrollView& view = *v.add<ScrollView>();
    view.viewportSize = {1080, 900};
    view.contentHeight = 3000;
    view.content = ObjectRef(&content);
    for (int i = 0; i < 10; ++i) button(content, "L" + std::to_string(i), {0, 1350.0f - 300 * i});
    view.set_verticalNormalizedPosition(0.5f);  // the middle: L4 and L5 whole, L3 and L6 cut in half
    frames();
    // The focused button lies whole inside the viewport (which is centred on the canvas).
    auto whole_in_sight = [&] {
        float y = v.inverse_transform_point(input().focused()->object().position()).y;
        return std::fabs(y) + 50 <= 450;
    };
    EXPECT_FLOAT_EQ(view.verticalNormalizedPosition(), 0.5f) << "no key yet: nothing scrolls";
    input().navigate(NavKey::Down);
    frames();
    EXPECT_EQ(focused(), "L4") << "from L3, the first in sight, not from the first of all";
    // L3's centre was on the view's top edge: the content moved down by half its height and 40.
    EXPECT_FLOAT_EQ(view.verticalNormalizedPosition(), 0.5f + 90 / 2100.0f);
    for (int i = 5; i < 10; ++i) {
        input().navigate(NavKey::Down);
        frames();
        ASSERT_EQ(focused(), "L" + std::to_string(i));
        EXPECT_TRUE(whole_in_sight()) << focused();
    }
    EXPECT_LT(view.verticalNormalizedPosition(), 0.05f) << "near the bottom end";
    for (int i = 8; i >= 0; --i) {
        input().navigate(NavKey::Up);
        frames();
        ASSERT_EQ(focused(), "L" + std::to_string(i));
        EXPECT_TRUE(whole_in_sight()) << focused();
    }
    EXPECT_GT(view.verticalNormalizedPosition(), 0.95f) << "near the top end";
    input().submit();
    frames();
    EXPECT_EQ(clicks, std::vector<std::string>{"L0"});
}

TEST_F(FocusTest, ShortcutsPressTheShownButtonThatNamesThem) {
    Button& pause = button(*root, "Pause", {400, 800});
    pause.shortcut = "pause";
    Button& rocket = button(*root, "Rocket", {400, -800});
    rocket.shortcut = "rocket";
    frames();
    input().shortcut("rocket");
    input().shortcut("pause");
    input().shortcut("jump");
    frames();
    EXPECT_EQ(clicks, (std::vector<std::string>{"Rocket", "Pause"}));

    // Hidden, or under a panel: the key does nothing, and press_shortcut says so.
    rocket.object().hide();
    SceneObject& top = canvas(10);
    SceneObject& panel = engine->create("Panel", &top);
    panel.add<UIRect>()->size = {kCanvasWidth, kCanvasHeight};
    panel.add<Image>()->raycastTarget = true;
    Button& resume = button(panel, "Resume", {0, 0});
    frames();
    clicks.clear();
    input().shortcut("rocket");
    input().shortcut("pause");
    frames();
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(input().press_shortcut("pause"));
    resume.shortcut = "pause";  // the panel's own button may take the same key
    EXPECT_TRUE(input().press_shortcut("pause"));
    EXPECT_EQ(clicks, std::vector<std::string>{"Resume"});
}

TEST_F(FocusTest, AHeldDirectionDragsTheSteerTargetLikeAFinger) {
    testing::PointerTally hooks;
    SceneObject& craft = steered({0, -3, 0}, hooks);
    const Vec2 start = engine->camera.world_to_screen(craft.position());
    frames();
    EXPECT_EQ(hooks.downs, 0) << "nothing held yet";

    input().steer({3, 0});  // longer than 1: full tilt
    frames();
    EXPECT_EQ(hooks.downs, 1);
    EXPECT_EQ(input().touch_count(), 1);
    EXPECT_EQ(input().touch(0).id, Input::kSteerId);
    EXPECT_FLOAT_EQ(hooks.last_screen.x, start.x) << "the press lands on the target";
    frames(10);
    EXPECT_NEAR(hooks.last_screen.x, start.x + 10 * Input::kSteerSpeed * kStep, 0.01f);
    EXPECT_FLOAT_EQ(hooks.last_screen.y, start.y);

    // Diagonal at half tilt, then far past the edge: it stops on the screen's edge.
    input().steer({0.5f * 0.70710678f, 0.5f * 0.70710678f});
    Vec2 from = hooks.last_screen;
    frames(6);
    float each = 6 * 0.5f * 0.70710678f * Input::kSteerSpeed * kStep;
    EXPECT_NEAR(hooks.last_screen.x, from.x + each, 0.01f);
    EXPECT_NEAR(hooks.last_screen.y, from.y + each, 0.01f);
    input().steer({1, 0});
    frames(120);
    EXPECT_FLOAT_EQ(hooks.last_screen.x, kCanvasWidth);
    EXPECT_EQ(hooks.downs, 1);

    input().steer({0, 0});
    frames();
    EXPECT_EQ(hooks.ups, 1);
    frames();
    EXPECT_EQ(input().touch_count(), 0);
}

TEST_F(FocusTest, PausedOrHiddenTargetsAreNotSteeredAndDirectionsMoveTheFocus) {
    testing::PointerTally hooks;
    SceneObject& craft = steered({0, 0, 0}, hooks);
    grid();
    input().navigate(NavKey::Up);  // none that way: the ring shows on A
    frames();
    input().steer({1, 0});
    input().navigate(NavKey::Right);
    frames(3);
    EXPECT_EQ(hooks.downs, 1);
    EXPECT_EQ(focused(), "") << "steering hides the ring";
    input().navigate(NavKey::Next);  // Tab still moves the focus
    frames();
    EXPECT_EQ(focused(), "B");

    engine->time.time_scale = 0;  // paused: the steering touch lifts and arrows move the focus
    input().navigate(NavKey::Down);
    frames();
    EXPECT_EQ(hooks.ups, 1);
    EXPECT_EQ(focused(), "D");
    engine->time.time_scale = 1;
    craft.hide();
    frames(3);
    EXPECT_EQ(hooks.downs, 1);
    input().navigate(NavKey::Left);
    frames();
    EXPECT_EQ(focused(), "C");
}

}  // namespace
}  // namespace hs

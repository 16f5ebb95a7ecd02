// Touches and the UI controls: clicks, what takes a press, scene-bound handlers, drags on
// trigger shapes, the back key, the camera's screen mapping and the scroll view.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../support/ui_fixture.h"
#include "backends/headless/headless.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/pool.h"
#include "platform/registry.h"
#include "platform/scene_reader.h"
#include "platform/ui.h"

namespace hs {
namespace {

// A screen component whose operations scene files bind to buttons.
struct MenuProbe : Component {
    std::vector<std::string> calls;
    void OnClick_Play() { calls.push_back("play"); }
    void OnClick_Level(int n, std::string name) {
        calls.push_back("level " + std::to_string(n) + " " + name);
    }
    static void reflect(TypeBuilder<MenuProbe>& t) {
        t.operation("OnClick_Play", &MenuProbe::OnClick_Play);
        t.operation("OnClick_Level", &MenuProbe::OnClick_Level);
    }
};

class InputUiTest : public testing::UiTest {
protected:
    void SetUp() override {
        register_contact_types();
        register_type<MenuProbe>("InputUiTestMenu");
        UiTest::SetUp();
    }

    // A finger on the canvas: down, moves, up, one frame after each.
    void press(Vec2 at) {
        input().touch_down(0, canvas_to_screen(at));
        frames();
    }
    void move(Vec2 to) {
        input().touch_move(0, canvas_to_screen(to));
        frames();
    }
    void release() {
        input().touch_up(0);
        frames();
    }
    void tap(Vec2 at) {
        press(at);
        release();
    }
    // An object with a trigger shape in the world, under the screen point `screen`.
    SceneObject& draggable(Vec2 screen, testing::PointerTally& tally) {
        SceneObject& o = engine->create("Craft");
        o.set_position(engine->camera.screen_to_world(screen));
        o.add<TriggerShape>()->radius = 0.5f;
        o.add<testing::PointerProbe>()->tally = &tally;
        return o;
    }
    void fresh_engine() {
        engine.reset();
        engine = headless::make_engine();
        clicks.clear();
    }
};

// A click is a press and a release over the same button; where the finger goes between
// does not matter, and pressed() follows the finger.
TEST_F(InputUiTest, ClickNeedsPressAndReleaseOnTheSameButton) {
    const Vec2 a{0, 0}, b{0, 300}, off{400, -600};
    struct Case {
        const char* name;
        Vec2 down;
        std::vector<Vec2> moves;
        std::vector<std::string> clicked;
    };
    const std::vector<Case> cases = {
        {"tap", a, {}, {"A"}},
        {"slide within", a, {{60, 20}}, {"A"}},
        {"off and back on", a, {off, a}, {"A"}},
        {"released off", a, {off}, {}},
        {"pressed off, released on", off, {a}, {}},
        {"pressed on A, released on B", a, {b}, {}},
    };
    SceneObject& c = canvas();
    button(c, "A", a);
    button(c, "B", b);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        clicks.clear();
        press(k.down);
        for (Vec2 m : k.moves) move(m);
        EXPECT_TRUE(clicks.empty()) << "clicked before the release";
        release();
        EXPECT_EQ(clicks, k.clicked);
    }
}

TEST_F(InputUiTest, PressedWhileHeldOverTheButton) {
    Button& b = button(canvas(), "A", {0, 0});
    press({0, 0});
    EXPECT_TRUE(b.pressed());
    move({500, 500});
    EXPECT_FALSE(b.pressed());
    move({10, 10});
    EXPECT_TRUE(b.pressed());
    release();
    EXPECT_FALSE(b.pressed());
}

// Hidden buttons take no touches at all; a button that is not interactable swallows the
// press without acting; either change while held cancels the click.
TEST_F(InputUiTest, HiddenAndNonInteractableButtonsIgnoreClicks) {
    struct Case {
        const char* name;
        std::function<void(Button&)> change;
        bool before_press;
        bool world_gets_press;
    };
    const std::vector<Case> cases = {
        {"hidden", [](Button& b) { b.object().hide(); }, true, true},
        {"parent hidden", [](Button& b) { b.object().parent()->hide(); }, true, true},
        {"not interactable", [](Button& b) { b.interactable = false; }, true, false},
        {"hidden while held", [](Button& b) { b.object().hide(); }, false, false},
        {"not interactable while held", [](Button& b) { b.interactable = false; }, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh_engine();
        SceneObject& panel = engine->create("Panel", &canvas());
        Button& b = button(panel, "A", {0, 0});
        testing::PointerTally below;
        draggable(canvas_to_screen({0, 0}), below);
        if (k.before_press) k.change(b);
        press({0, 0});
        if (!k.before_press) k.change(b);
        EXPECT_FALSE(b.pressed());
        release();
        EXPECT_TRUE(clicks.empty());
        EXPECT_EQ(below.downs, k.world_gets_press ? 1 : 0);
    }
}

// The topmost control under the point takes the press: later siblings over earlier ones,
// children over their parent, canvases by sortOrder, and an image that takes touches
// over what lies under it.
TEST_F(InputUiTest, TopmostControlWins) {
    struct Case {
        const char* name;
        std::function<void()> build;
        std::string winner;
    };
    const std::vector<Case> cases = {
        {"later sibling",
         [&] {
             SceneObject& c = canvas();
             button(c, "first", {0, 0});
             button(c, "second", {50, 0});
         },
         "second"},
        {"child over parent",
         [&] {
             Button& parent = button(canvas(), "parent", {0, 0}, {600, 600});
             button(parent.object(), "child", {0, 0});
         },
         "child"},
        {"higher sortOrder, made first",
         [&] {
             button(canvas(5), "top", {0, 0});
             button(canvas(0), "bottom", {0, 0});
         },
         "top"},
        {"blocking image over a button",
         [&] {
             SceneObject& c = canvas();
             button(c, "under", {0, 0});
             SceneObject& veil = engine->create("Veil", &c);
             veil.add<UIRect>()->size = {1080, 1920};
             veil.add<Image>()->raycastTarget = true;
         },
         ""},
        {"plain image over a button",
         [&] {
             SceneObject& c = canvas();
             button(c, "under", {0, 0});
             SceneObject& art = engine->create("Art", &c);
             art.add<UIRect>()->size = {1080, 1920};
             art.add<Image>();
         },
         "under"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh_engine();
        k.build();
        tap({0, 0});
        EXPECT_EQ(clicks, k.winner.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.winner});
    }
}

TEST_F(InputUiTest, RectFollowsPivotAndWorldScale) {
    SceneObject& c = canvas();
    SceneObject& group = engine->create("Group", &c);
    group.set_local_scale({2, 2, 1});
    Button& b = button(group, "A", {100, 0}, {100, 50});  // at canvas (200, 0), 200 x 100 after scaling
    b.object().get<UIRect>()->pivot = {0, 0};             // the rect grows right and up from there
    struct Probe {
        Vec2 at;
        bool inside;
    };
    for (Probe p : {Probe{{210, 10}, true}, Probe{{395, 95}, true}, Probe{{190, 10}, false},
                    Probe{{210, -10}, false}, Probe{{405, 50}, false}}) {
        SCOPED_TRACE(::testing::Message() << p.at.x << ", " << p.at.y);
        EXPECT_EQ(input().control_at(canvas_to_screen(p.at)) == &b, p.inside);
    }
    group.set_local_scale({0, 0, 1});
    EXPECT_EQ(input().control_at(canvas_to_screen({200, 0})), nullptr);
}

TEST_F(InputUiTest, ClicksWorkAtTimeScaleZero) {
    button(canvas(), "A", {0, 0});
    engine->time.time_scale = 0;
    tap({0, 0});
    EXPECT_EQ(clicks, std::vector<std::string>{"A"});
}

// Scene files bind operations by name; labels keep their UTF-8; runtime listeners run after
// the bound handlers; listeners changed during a click take effect after it.
TEST_F(InputUiTest, SceneBoundHandlersCallOperationsByName) {
    const char* scene = R"({"objects": [
        {"name": "Menu", "components": [{"type": "InputUiTestMenu"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "btn_Play", "position": [0, 860], "components": [
                {"type": "UIRect", "size": [300, 120]},
                {"type": "Button", "onClick": [
                    {"target": "Menu", "component": "InputUiTestMenu", "operation": "OnClick_Play"}]}]},
            {"name": "btn_Level", "components": [
                {"type": "UIRect", "size": [300, 120]},
                {"type": "Button", "onClick": [
                    {"target": "Menu", "operation": "OnClick_Level", "args": [3, "第三关"]},
                    {"target": "Menu", "operation": "OnClick_Play"}]}]},
            {"name": "Label", "components": [
                {"type": "Text", "text": "时间 : 0", "fontSize": 40, "align": "left"}]}]}]})";
    SceneReader reader(*engine, "content/scenes/Test.json", SceneReader::Kind::Scene);
    ASSERT_TRUE(reader.build(scene)) << reader.error();
    engine->activate_staged(reader.release());
    MenuProbe& menu = *engine->find("Menu")->get<MenuProbe>();
    Button& level = *engine->find("Canvas/btn_Level")->get<Button>();
    level.add_listener([&] { menu.calls.push_back("listener"); });

    tap({0, 860});  // near the top of the screen
    EXPECT_EQ(menu.calls, std::vector<std::string>{"play"});
    menu.calls.clear();
    tap({0, 0});
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"level 3 第三关", "play", "listener"}));

    Text& label = *engine->find("Canvas/Label")->get<Text>();
    EXPECT_EQ(label.text(), "时间 : 0");
    EXPECT_EQ(label.align, TextAlign::Left);
    EXPECT_EQ(get_member(label, "text"), "时间 : 0");
    uint32_t revision = label.revision();
    set_member(label, "text", "分数 : 10", ReadContext{*engine});  // as the driver's set does
    EXPECT_EQ(label.text(), "分数 : 10");
    EXPECT_GT(label.revision(), revision);

    // A listener that clears the list and adds another: the click in progress is not cut
    // short, and the next click sees only the new listener.
    menu.calls.clear();
    level.onClick.clear();
    level.add_listener([&] {
        level.remove_all_listeners();
        level.add_listener([&] { menu.calls.push_back("replacement"); });
    });
    level.add_listener([&] { menu.calls.push_back("after"); });
    level.click();
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"listener", "after"}));
    menu.calls.clear();
    level.click();
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"replacement"}));
}

TEST_F(InputUiTest, BadHandlersFailAtLoad) {
    struct Case {
        const char* handler;
        const char* error;
    };
    const std::vector<Case> cases = {
        {R"({"target": "Menu", "operation": "OnClick_Nope"})",
         "no component with an operation 'OnClick_Nope'"},
        {R"({"target": "Menu", "operation": "OnClick_Level", "args": [1]})", "takes 2 argument(s), got 1"},
        {R"({"target": "Nobody", "operation": "OnClick_Play"})", "no object at path 'Nobody'"},
        {R"({"target": "Menu", "component": "Nope", "operation": "OnClick_Play"})",
         "unknown component type 'Nope'"},
        {R"({"target": "Menu", "component": "Canvas", "operation": "OnClick_Play"})", "'Menu' has no Canvas"},
        {R"({"target": "Menu"})", "needs an operation"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.handler);
        std::string scene = R"({"objects": [{"name": "Menu", "components": [{"type": "InputUiTestMenu"}]},
            {"name": "btn", "components": [{"type": "Button", "onClick": [)" +
                            std::string(k.handler) + "]}]}]}";
        SceneReader reader(*engine, "content/scenes/Bad.json", SceneReader::Kind::Scene);
        EXPECT_FALSE(reader.build(scene));
        EXPECT_NE(reader.error().find("Button.onClick"), std::string::npos) << reader.error();
        EXPECT_NE(reader.error().find(k.error), std::string::npos) << reader.error();
    }
}

// A spawned copy's buttons call into the copy, never into the template.
TEST_F(InputUiTest, TemplateCopiesCallTheirOwnObjects) {
    Template& t = engine->pool().add_template("Dialog", "test");
    t.prototype = &engine->create("Dialog", nullptr, Engine::Mode::Prototype);
    MenuProbe* proto_menu = t.prototype->add<MenuProbe>();
    SceneObject& ok = engine->create("Ok", t.prototype, Engine::Mode::Prototype);
    ok.add<Button>()->onClick.push_back({ObjectRef(t.prototype), "InputUiTestMenu", "OnClick_Play"});
    SceneObject& first = engine->pool().spawn(t, {});
    SceneObject& second = engine->pool().spawn(t, {});
    second.find_child("Ok")->get<Button>()->click();
    EXPECT_EQ(second.get<MenuProbe>()->calls.size(), 1u);
    EXPECT_TRUE(first.get<MenuProbe>()->calls.empty());
    EXPECT_TRUE(proto_menu->calls.empty());
}

// on_drag arrives every frame while held, moved or not, from the press frame on; the
// object stops hearing of the touch once it is hidden or destroyed (destroying waits for
// the end of the frame, which still delivers one drag).
TEST_F(InputUiTest, DragEveryFrameUntilTheObjectGoes) {
    const Vec2 at{540, 1500};
    struct Case {
        const char* how;
        int drags, ups;
    };
    for (Case k : {Case{"released", 6, 1}, Case{"hidden", 6, 0}, Case{"destroyed", 7, 0}}) {
        SCOPED_TRACE(k.how);
        fresh_engine();
        testing::PointerTally t;
        SceneObject& obj = draggable(at, t);
        ObjectRef ref(&obj);
        input().touch_down(0, at);
        frames(5);
        EXPECT_EQ(t.downs, 1);
        EXPECT_EQ(t.drags, 5);
        input().touch_move(0, {600, 1400});
        frames();
        EXPECT_EQ(t.drags, 6);
        Vec3 expect = engine->camera.screen_to_world({600, 1400});
        EXPECT_FLOAT_EQ(t.last_world.x, expect.x);
        EXPECT_FLOAT_EQ(t.last_world.y, expect.y);

        std::string how = k.how;
        if (how == "released") input().touch_up(0);
        if (how == "hidden") obj.hide();
        if (how == "destroyed") engine->destroy(obj);
        frames(3);
        if (how == "hidden") obj.show();  // shown again while still held: the drag does not come back
        frames(2);
        input().touch_up(0);
        frames();
        EXPECT_EQ(t.drags, k.drags);
        EXPECT_EQ(t.ups, k.ups);
        EXPECT_EQ(static_cast<bool>(ref), how != "destroyed");
    }
}

TEST_F(InputUiTest, TouchListAndUiFirst) {
    testing::PointerTally d;
    draggable({540, 960}, d);
    button(canvas(), "A", {0, 0});
    input().touch_down(3, {540, 960});  // on the button, over the craft
    input().touch_down(7, {100, 100});
    frames();
    EXPECT_EQ(d.downs, 0);
    ASSERT_EQ(input().touch_count(), 2);
    EXPECT_EQ(input().touch(0).id, 3);
    EXPECT_EQ(input().touch(1).id, 7);
    EXPECT_FALSE(input().touch(2).down);

    input().touch_up(3);
    frames();
    EXPECT_EQ(clicks, std::vector<std::string>{"A"});
    // The released touch stays listed, up, for the frame of its release.
    ASSERT_EQ(input().touch_count(), 2);
    EXPECT_FALSE(input().touch(0).down);
    EXPECT_TRUE(input().any_touch_down());
    input().touch_up(7);
    frames(2);
    EXPECT_EQ(input().touch_count(), 0);
    EXPECT_FALSE(input().any_touch_down());
}

TEST_F(InputUiTest, BackPressedLastsOneFrame) {
    input().back();
    EXPECT_FALSE(input().back_pressed());  // not before the frame reads it
    frames();
    EXPECT_TRUE(input().back_pressed());
    frames();
    EXPECT_FALSE(input().back_pressed());
    input().back();
    input().back();
    frames();
    EXPECT_TRUE(input().back_pressed());
    frames();
    EXPECT_FALSE(input().back_pressed());
}

TEST_F(InputUiTest, ScreenWorldRoundTrip) {
    const Camera& cam = engine->camera;
    struct Case {
        Vec2 screen;
        Vec3 world;
    };
    for (Case k : {Case{{540, 960}, {0, 0}}, Case{{0, 0}, {-3.375f, 6}}, Case{{1080, 1920}, {3.375f, -6}},
                   Case{{1080, 0}, {3.375f, 6}}, Case{{270, 1440}, {-1.6875f, -3}}}) {
        SCOPED_TRACE(::testing::Message() << k.screen.x << ", " << k.screen.y);
        Vec3 w = cam.screen_to_world(k.screen);
        EXPECT_NEAR(w.x, k.world.x, 1e-4);
        EXPECT_NEAR(w.y, k.world.y, 1e-4);
        Vec2 back = cam.world_to_screen(w);
        EXPECT_NEAR(back.x, k.screen.x, 1e-3);
        EXPECT_NEAR(back.y, k.screen.y, 1e-3);
    }
    input().touch_down(0, {270, 1440});
    frames();
    EXPECT_NEAR(input().touch(0).world.x, -1.6875f, 1e-4);
    EXPECT_NEAR(input().touch(0).world.y, -3, 1e-4);
}

// A view 1000 tall over content 3000 tall: 2000 units of travel. The content's centre sits
// at -1000 at the top end (1) and at +1000 at the bottom end (0).
class ScrollViewTest : public InputUiTest {
protected:
    void SetUp() override {
        InputUiTest::SetUp();
        SceneObject& c = canvas();
        SceneObject& v = engine->create("View", &c);
        content = &engine->create("Content", &v);
        view = v.add<ScrollView>();
        view->viewportSize = {800, 1000};
        view->contentHeight = 3000;
        view->content = ObjectRef(content);
        view->set_verticalNormalizedPosition(1);
        frames();
    }
    float content_y() const { return content->local_position().y; }
    // Drags inside the viewport from `from` by `dy` canvas units in `steps` frames.
    void drag(Vec2 from, float dy, int steps) {
        press(from);
        move({from.x, from.y + std::copysign(Input::kDragThreshold, dy)});  // past the threshold
        for (int i = 1; i <= steps; ++i) move({from.x, from.y + dy * i / steps});
    }

    ScrollView* view = nullptr;
    SceneObject* content = nullptr;
};

TEST_F(ScrollViewTest, NormalizedPositionClampsAndMovesContent) {
    struct Case {
        float set, get, content_y;
    };
    for (Case k : {Case{1, 1, -1000}, Case{0, 0, 1000}, Case{0.25f, 0.25f, 500}, Case{1.25f, 1, -1000},
                   Case{-0.5f, 0, 1000}, Case{0.09375f, 0.09375f, 812.5f}}) {
        SCOPED_TRACE(k.set);
        set_member(*view, "verticalNormalizedPosition", k.set, ReadContext{*engine});
        EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), k.get);
        EXPECT_FLOAT_EQ(get_member(*view, "verticalNormalizedPosition").get<float>(), k.get);
        EXPECT_NEAR(content_y(), k.content_y, 1e-3);
        frames();
        EXPECT_NEAR(content_y(), k.content_y, 1e-3);  // stays put
    }
    set_member(*view, "inertia", false, ReadContext{*engine});
    EXPECT_FALSE(view->inertia);
}

TEST_F(ScrollViewTest, DragMovesContentWithTheFinger) {
    drag({0, 0}, 300, 3);
    EXPECT_TRUE(view->dragging());
    EXPECT_NEAR(content_y(), -1000 + 300 - Input::kDragThreshold, 1e-3);
    EXPECT_NEAR(view->verticalNormalizedPosition(), 1 - (300 - Input::kDragThreshold) / 2000, 1e-5);
    // Outside the viewport nothing scrolls.
    view->set_inertia(false);
    release();
    float y = content_y();
    drag({0, 700}, -300, 3);
    EXPECT_FALSE(view->dragging());
    EXPECT_FLOAT_EQ(content_y(), y);
    release();
}

// A button in the content clicks on a tap, but a press that turns into a drag scrolls
// instead; a button scrolled out of the viewport takes no touches.
TEST_F(ScrollViewTest, ButtonsInsideScrollOrClick) {
    button(*content, "Level1", {0, 1200});  // at the content's top: canvas y 200 at the top end
    tap({0, 200});
    EXPECT_EQ(clicks, std::vector<std::string>{"Level1"});
    clicks.clear();
    drag({0, 200}, 200, 4);
    release();
    EXPECT_TRUE(clicks.empty());
    EXPECT_GT(content_y(), -1000 + 150);

    view->set_verticalNormalizedPosition(0);  // the button is now at canvas y 2200, far above
    EXPECT_EQ(input().control_at(canvas_to_screen({0, 2200})), nullptr);
    EXPECT_EQ(input().control_at(canvas_to_screen({0, 200})), view);
    tap({0, 2200});
    EXPECT_TRUE(clicks.empty());
}

// On release a flick carries on at unscaled time, slows down, and stops at the end it
// reaches; without inertia it stops at once.
TEST_F(ScrollViewTest, InertiaCarriesMotionAndEndsAtABound) {
    engine->time.time_scale = 0;  // a paused game: menus still scroll
    drag({0, -450}, 900, 10);
    float at_release = content_y();
    release();
    frames(5);
    EXPECT_GT(content_y(), at_release + 50);
    EXPECT_GT(view->velocity(), 0);
    frames(600);
    EXPECT_FLOAT_EQ(view->velocity(), 0);
    EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 0);
    EXPECT_FLOAT_EQ(content_y(), 1000);

    // A finger that comes down on the moving content stops it.
    view->set_verticalNormalizedPosition(1);
    drag({0, -450}, 900, 10);
    release();
    frames(3);
    press({0, 0});
    float caught = content_y();
    frames(10);
    EXPECT_FLOAT_EQ(content_y(), caught);
    release();
    frames(60);
    EXPECT_FLOAT_EQ(content_y(), caught);

    // A slow drag that lets go mid-way: the motion dies out between the ends.
    view->set_verticalNormalizedPosition(0.5f);
    drag({0, 0}, -200, 20);
    release();
    frames(600);
    EXPECT_FLOAT_EQ(view->velocity(), 0);
    EXPECT_GT(view->verticalNormalizedPosition(), 0.5f);
    EXPECT_LT(view->verticalNormalizedPosition(), 1);

    view->set_inertia(false);
    view->set_verticalNormalizedPosition(0.5f);
    drag({0, -400}, 600, 10);
    float still = content_y();
    release();
    frames(30);
    EXPECT_FLOAT_EQ(content_y(), still);
}

// Pulled past an end the content follows less than the finger, and springs back on release.
TEST_F(ScrollViewTest, ElasticPullSpringsBack) {
    drag({0, 0}, -400, 8);  // down from the top end
    float pulled = -1000 - content_y();
    EXPECT_GT(pulled, 20);
    EXPECT_LT(pulled, 400 - Input::kDragThreshold - 50);
    EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 1);
    release();
    frames(60);
    EXPECT_FLOAT_EQ(content_y(), -1000);

    view->elasticity = 0;  // hard stop
    drag({0, 0}, -400, 8);
    EXPECT_FLOAT_EQ(content_y(), -1000);
    release();
}

}  // namespace
}  // namespace hs

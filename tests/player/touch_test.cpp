// Touch on the craft, through the engine's input on the real level: the finger that grabbed
// the craft owns the drag, the grab area is larger than the hit trigger, and relative drag
// moves the craft by the finger's motion, kept on the field.
#include <gtest/gtest.h>

#include <sstream>

#include "driver/driver.h"
#include "keys/keys.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/scene_object.h"
#include "player/player.h"

namespace hs {
namespace {

// The phone the figures are taken on: a page 390 CSS pixels wide, the field filling its width.
constexpr float kPageCssWide = 390;

class TouchTest : public ::testing::Test {
protected:
    void load(bool relative) {
        driver = std::make_unique<driver::Driver>(driver::DriverOptions{}, out);
        keys::write(engine().prefs(), keys::RelativeDrag, relative ? 1 : 0);
        run("load Level1; frames 2");
        root = engine().find("Player_ingame");
        ASSERT_NE(root, nullptr);
        start = root->position();
    }
    void run(const std::string& script) {
        driver::Outcome r = driver->run_script(script);
        ASSERT_EQ(r.code, 0) << r.message;
    }
    Engine& engine() { return driver->engine(); }
    Input& input() { return engine().input(); }
    Vec2 screen(Vec3 world) { return engine().camera.world_to_screen(world); }
    float css_px() { return 2 * engine().camera.half_width() / kPageCssWide; }  // world units
    void press(int id, Vec3 at) { input().touch_down(id, screen(at)); }
    void move(int id, Vec3 to) { input().touch_move(id, screen(to)); }
    void lift(int id) { input().touch_up(id); }
    void frame() { run("frames 1"); }
    Vec3 craft() { return root->position(); }
    void expect_at(Vec3 want, const std::string& why) {
        EXPECT_NEAR(craft().x, want.x, 1e-3f) << why;
        EXPECT_NEAR(craft().y, want.y, 1e-3f) << why;
    }

    std::ostringstream out;
    std::unique_ptr<driver::Driver> driver;
    SceneObject* root = nullptr;
    Vec3 start;
};

// Two fingers in every order: only the one that grabbed the craft moves it, and a finger that
// lifts and comes back grabs anew. Ids 0 (the mouse) and 1 swap roles between cases.
struct TwoFingerCase {
    const char* name;
    int craft_finger, other_finger;
    bool other_first;  // the other finger was down before the craft finger pressed
};

TEST_F(TouchTest, OnlyTheFingerThatGrabbedTheCraftMovesIt) {
    const TwoFingerCase cases[] = {
        {"resting finger first", 1, 0, true},
        {"resting mouse first", 0, 1, true},
        {"craft finger first", 0, 1, false},
        {"craft finger first, as finger 1", 1, 0, false},
    };
    for (const TwoFingerCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(false);
        const Vec3 rest{-2, 2, 0};
        if (c.other_first) press(c.other_finger, rest);
        frame();
        press(c.craft_finger, start);
        if (!c.other_first) press(c.other_finger, rest);
        frame();
        const Vec3 to = start + Vec3(1.2f, 0.8f, 0);
        move(c.craft_finger, to);
        move(c.other_finger, rest + Vec3(0.5f, -0.5f, 0));
        frame();
        expect_at(to, "the craft finger's drag");
        move(c.other_finger, {-3, -5, 0});
        frame();
        expect_at(to, "the other finger never moves it");
    }
}

TEST_F(TouchTest, AFingerThatLiftsAndComesBackGrabsAnew) {
    load(false);
    press(0, start);
    press(1, {2, 3, 0});
    frame();
    const Vec3 dropped = start + Vec3(-1, 0.5f, 0);
    move(0, dropped);
    frame();
    lift(0);
    frame();
    move(1, {-2, 1, 0});
    frame();
    expect_at(dropped, "the finger still down never grabbed it");

    press(0, dropped);  // back on the craft
    frame();
    const Vec3 to = dropped + Vec3(0.6f, -0.4f, 0);
    move(0, to);
    frame();
    expect_at(to, "grabbed anew");

    // Keys steering the craft while a finger holds it: the finger keeps it.
    input().steer({1, 0});
    run("frames 10");
    expect_at(to, "the steering touch takes no hold from the finger");
    input().steer({0, 0});
    lift(0);
    run("frames 2");
    input().steer({1, 0});
    run("frames 10");
    EXPECT_GT(craft().x, to.x + 0.5f) << "once the finger has lifted, the keys steer it";
}

// The craft hidden while a finger holds it (a defeat) and shown again (the continue): that
// finger's hold has gone with it, and a new press grabs.
TEST_F(TouchTest, ACraftShownAgainIsFreeToGrab) {
    load(false);
    press(3, start);
    frame();
    root->hide();
    frame();
    root->show();
    frame();
    press(4, start);
    frame();
    const Vec3 to = start + Vec3(0.7f, 0.7f, 0);
    move(4, to);
    frame();
    expect_at(to, "the new finger grabbed it");
}

// Presses 10, 30 and 45 CSS pixels from the craft's centre (the wing tips included) grab it;
// 60 does not. The trigger that shots and chickens touch stays as it was.
TEST_F(TouchTest, TheGrabAreaReachesPastTheWingTipsButNotTheFieldAround) {
    const struct {
        float css;
        bool grabs;
    } cases[] = {{10, true}, {30, true}, {45, true}, {60, false}};
    for (const auto& c : cases) {
        for (Vec3 dir : {Vec3(1, 0, 0), Vec3(-0.6f, -0.8f, 0)}) {
            SCOPED_TRACE(std::to_string(c.css) + " px");
            load(false);
            const Vec3 at = start + dir * (c.css * css_px());
            press(0, at);
            frame();
            const Vec3 to = at + Vec3(0.5f, 1.0f, 0);
            move(0, to);
            frame();
            if (c.grabs)
                expect_at(to, "grabbed: centred under the finger");
            else
                expect_at(start, "a press outside the area leaves it");
            lift(0);
            frame();
        }
    }
    SceneObject* body = engine().find_path("GameManager/Player_ingame/Body");
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->get<TriggerShape>()->radius, 0.36f);
    EXPECT_LT(0.36f / css_px(), 22) << "the hit circle is still about 21 px";
    SceneObject* area = engine().find_path("GameManager/Player_ingame/GrabArea");
    ASSERT_NE(area, nullptr);
    for (int layer = 0; layer < Contacts::kLayers; ++layer)
        EXPECT_FALSE(engine().contacts().collides(area->layer(), layer)) << "the grab area meets layer " << layer;
}

TEST_F(TouchTest, RelativeDragKeepsTheOffsetAndTheField) {
    load(true);
    // A press in the heads-up strip is no grab.
    const Vec3 hud = engine().camera.screen_to_world({300, 40});
    press(2, hud);
    frame();
    move(2, hud + Vec3(0, -3, 0));
    frame();
    expect_at(start, "pressed on the heads-up strip");
    lift(2);
    frame();

    // Anywhere below it: the craft stays where it is and moves by the finger's motion.
    const Vec3 finger{-2, 3, 0};
    press(2, finger);
    frame();
    expect_at(start, "a relative grab does not jump");
    move(2, finger + Vec3(0.8f, -0.5f, 0));
    frame();
    expect_at(start + Vec3(0.8f, -0.5f, 0), "moved by the finger's motion");

    // Pushed past the right edge it stops there; the finger's way back moves it at once.
    const float edge = engine().camera.position.x + engine().camera.half_width();
    move(2, finger + Vec3(6, -0.5f, 0));
    frame();
    expect_at({edge, start.y - 0.5f, 0}, "kept on the field");
    move(2, finger + Vec3(5.5f, -0.5f, 0));
    frame();
    expect_at({edge - 0.5f, start.y - 0.5f, 0}, "back from the edge");
    // The same at the bottom.
    const float bottom = engine().camera.position.y - engine().camera.half_height;
    move(2, finger + Vec3(5.5f, -12, 0));
    frame();
    expect_at({edge - 0.5f, bottom, 0}, "kept above the bottom");

    // A second finger never takes it over, nor does the first after lifting.
    press(5, {1, 1, 0});
    frame();
    move(5, {0, 0, 0});
    frame();
    expect_at({edge - 0.5f, bottom, 0}, "the second finger");
}

}  // namespace
}  // namespace hs

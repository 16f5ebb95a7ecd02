// Trigger shapes and contacts: begin-overlaps, both sides, layers, shapes, handlers that
// hide what they touch, picking, and the broadphase against a brute-force check.
#include "platform/contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/registry.h"

namespace hs {
namespace {

using Hit = std::pair<const SceneObject*, const SceneObject*>;  // (receiver, other)

// Writes every contact it receives into a shared list; can hide, recycle or destroy its
// own object, or hide the other, when touched.
struct ContactProbe : Component {
    // What a probe does once it has noted a contact. The choice is made for each component, so two
    // probes on one object can act differently.
    enum Action { Note, HideSelf, RecycleSelf, DestroySelf, HideOther };
    // Points at the running fixture's list and is null outside a test, when contacts are counted
    // but not listed.
    static inline std::vector<Hit>* hits = nullptr;
    Action action = Note;
    int received = 0;
    void on_trigger(SceneObject& other) override {
        ++received;
        // Noted before acting, so the contact that makes an object hide, recycle or destroy itself
        // still shows in the list.
        if (hits) hits->emplace_back(&object(), &other);
        switch (action) {
            case Note:
                break;
            case HideSelf:
                object().hide();
                break;
            case RecycleSelf:
                engine().pool().recycle(object());
                break;
            case DestroySelf:
                engine().destroy(object());
                break;
            case HideOther:
                other.hide();
                break;
        }
    }
};

class ContactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_contact_types();
        register_type<ContactProbe>("TestContactProbe");
        ContactProbe::hits = &hits;
        engine = headless::make_engine();
    }
    // The list stays in place until the engine is gone, so a probe never writes through a pointer
    // to a finished fixture.
    void TearDown() override {
        engine.reset();
        ContactProbe::hits = nullptr;
    }
    // Leaves the shape's kind at its default, which is a circle. The shape counts as registered as
    // soon as this returns, before any frame. The position is in world space even under a parent.
    SceneObject& circle(const char* name, Vec3 at, float radius, SceneObject* parent = nullptr) {
        SceneObject& o = engine->create(name, parent);
        o.set_position(at);
        o.add<TriggerShape>()->radius = radius;
        o.add<ContactProbe>();
        return o;
    }
    SceneObject& box(const char* name, Vec3 at, Vec2 size, SceneObject* parent = nullptr) {
        SceneObject& o = engine->create(name, parent);
        o.set_position(at);
        auto* s = o.add<TriggerShape>();
        s->shape = "box";
        s->size = size;
        o.add<ContactProbe>();
        return o;
    }
    void frame() { engine->frame(1.0f / 60); }
    // Hands over what was heard since the last call and leaves the list empty, so each check sees
    // only its own frames.
    std::vector<Hit> take() { return std::exchange(hits, {}); }

    std::vector<Hit> hits;
    std::unique_ptr<Engine> engine;
};

TEST_F(ContactsTest, RaisedOnceOnBothSidesWhenOverlapBeginsAndAgainAfterSeparating) {
    SceneObject& a = circle("A", {0, 0}, 0.5f);
    SceneObject& b = circle("B", {3, 0}, 0.5f);
    // A now has two probes and B one, so each new contact between them is heard three times.
    a.add<ContactProbe>();  // every component of the object hears the contact
    frame();
    EXPECT_TRUE(take().empty());

    b.set_position({0.8f, 0});
    frame();
    // Compared in order: A's two probes hear it first, then B's.
    EXPECT_EQ(take(), (std::vector<Hit>{{&a, &b}, {&a, &b}, {&b, &a}}));
    for (int i = 0; i < 5; ++i) frame();
    // The distance is about 0.54, below the radii's sum of 1, so this is the same contact going on
    // and not a new one.
    b.set_position({0.5f, 0.2f});  // still overlapping after a move
    frame();
    EXPECT_TRUE(take().empty());

    // 1.1 is more than the sum of the radii. Parting raises nothing itself, but it lets the next
    // overlap count as new.
    b.set_position({1.1f, 0});  // apart
    frame();
    EXPECT_TRUE(take().empty());
    b.set_position({0.9f, 0});
    frame();
    EXPECT_EQ(take().size(), 3u);
}

TEST_F(ContactsTest, HiddenShapesDoNotContactAndReshownOnesStartAfresh) {
    SceneObject& a = circle("A", {0, 0}, 0.5f);
    SceneObject& b = circle("B", {5, 0}, 0.5f);
    SceneObject& holder = engine->create("Holder");
    SceneObject& c = circle("C", {5, 0}, 0.5f, &holder);
    EXPECT_EQ(engine->contacts().shape_count(), 3u);

    b.hide();
    holder.hide();  // hides C with it
    // Drops from 3 to 1 without a frame: hiding takes shapes out at once, both B directly and C
    // through its parent.
    EXPECT_EQ(engine->contacts().shape_count(), 1u);
    // Both are moved onto A while hidden, so the silence below comes from hiding and not from
    // distance.
    b.set_position({0.2f, 0});
    c.set_position({-0.2f, 0});
    frame();
    EXPECT_TRUE(take().empty());

    b.show();
    frame();
    EXPECT_EQ(take(), (std::vector<Hit>{{&a, &b}, {&b, &a}}));
    // Hidden and shown again between two steps while still overlapping: a new contact.
    b.hide();
    b.show();
    holder.show();
    frame();
    std::vector<Hit> got = take();
    // A, B and C now all overlap: the widest gap, between B and C, is 0.4 against a sum of 1. That
    // makes three pairs and six deliveries. A multiset ignores their order but still catches one
    // delivered twice.
    std::multiset<Hit> want{{&a, &b}, {&b, &a}, {&a, &c}, {&c, &a}, {&b, &c}, {&c, &b}};
    EXPECT_EQ(std::multiset<Hit>(got.begin(), got.end()), want);

    engine->destroy_now(c);
    EXPECT_EQ(engine->contacts().shape_count(), 2u);
    frame();
    // A and B still overlap, but as a contact already reported, so removing C stirs up nothing.
    EXPECT_TRUE(take().empty());
}

TEST_F(ContactsTest, LayerMatrixFiltersPairs) {
    Contacts& contacts = engine->contacts();
    EXPECT_EQ(contacts.layer_id("Default"), 0);
    // Asking for an unknown name creates the layer with the next free number; asking again returns
    // the same one.
    const int shots = contacts.layer_id("Shots"), enemies = contacts.layer_id("Enemies");
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(enemies, 2);
    EXPECT_EQ(contacts.layer_id("Shots"), 1);
    EXPECT_EQ(contacts.layer_name(2), "Enemies");
    EXPECT_EQ(contacts.layer_name(17), "");
    EXPECT_TRUE(contacts.collides(shots, enemies));  // all layers collide by default
    contacts.set_collides(shots, shots, false);
    // Set one way round here and read the other way round below.
    contacts.set_collides(enemies, 0, false);
    EXPECT_FALSE(contacts.collides(0, enemies));  // the matrix is symmetric
    // Numbers outside the table are answered with false and are not an error.
    EXPECT_FALSE(contacts.collides(-1, 0));
    EXPECT_FALSE(contacts.collides(0, 32));

    struct Case {
        int a, b;
        bool contact;
    };
    const Case cases[] = {{shots, shots, false},    {shots, enemies, true}, {enemies, shots, true},
                          {enemies, 0, false},      {0, enemies, false},    {0, 0, true},
                          {enemies, enemies, true}, {40, 0, false}};
    // The circles are 0.3 apart with radii adding up to 1, so the layers alone decide. In the last
    // case an object may carry layer 40, but it meets nothing.
    for (const Case& k : cases) {
        SceneObject& a = circle("A", {0, 0}, 0.5f);
        SceneObject& b = circle("B", {0.3f, 0}, 0.5f);
        a.set_layer(k.a);
        b.set_layer(k.b);
        frame();
        EXPECT_EQ(take().size(), k.contact ? 2u : 0u) << "layers " << k.a << " and " << k.b;
        engine->destroy_now(a);
        engine->destroy_now(b);
    }

    // Turning a pair of layers on while two shapes overlap raises the contact then.
    SceneObject& a = circle("A", {0, 0}, 0.5f);
    SceneObject& b = circle("B", {0.3f, 0}, 0.5f);
    a.set_layer(shots);
    b.set_layer(shots);
    frame();
    EXPECT_TRUE(take().empty());
    // The pair was overlapping all along but filtered out, and must not have been remembered as a
    // contact, or this change would raise nothing.
    contacts.set_collides(shots, shots, true);
    frame();
    EXPECT_EQ(take().size(), 2u);

    // Default, Shots and Enemies hold 0 to 2, so these names fill the rest of the table and the
    // next one is turned away with -1.
    for (int i = 3; i < Contacts::kLayers; ++i) EXPECT_EQ(contacts.layer_id("L" + std::to_string(i)), i);
    EXPECT_EQ(contacts.layer_id("OneTooMany"), -1);
}

TEST_F(ContactsTest, CirclesAndBoxesOverlapByTheirWorldShape) {
    struct Side {
        const char* shape;
        Vec3 at;
        float radius;  // circle
        Vec2 size;     // box
        // In degrees. A turned box is tested by its bounding box: 2 by 2 at 45 degrees reaches
        // about 1.41 each way, so the circle at (1.3, 1.3) touches it although the turned square
        // itself does not come that far.
        float rotation;
        // A circle grows with the larger axis, ignoring sign: radius 0.5 under (0.5, -3) becomes
        // 1.5, which with the other's 0.1 reaches past 1.55.
        Vec3 scale;
        // Local, so it is scaled too: offset 1 under scale 2 puts the centre at x 2, and the other
        // circle at 2.3 is within 0.4 + 0.2.
        Vec2 offset;
    };
    struct Case {
        const char* what;
        Side a, b;
        bool contact;
    };
    const Vec3 one{1, 1, 1};
    // The two cases near a box corner differ only in y. From (1.3, 1.3) the nearest point is the
    // corner (1, 1), about 0.42 away and out of reach of radius 0.4. From (1.3, 0.9) it is on the
    // edge, 0.3 away.
    const Case cases[] = {
        {"circles apart",
         {"circle", {0, 0}, 0.5f, {}, 0, one, {}},
         {"circle", {1.05f, 0}, 0.5f, {}, 0, one, {}},
         false},
        {"circles close",
         {"circle", {0, 0}, 0.5f, {}, 0, one, {}},
         {"circle", {0.7f, 0.7f}, 0.5f, {}, 0, one, {}},
         true},
        {"circle scaled by the larger axis",
         {"circle", {0, 0}, 0.5f, {}, 0, {0.5f, -3, 1}, {}},
         {"circle", {1.55f, 0}, 0.1f, {}, 0, one, {}},
         true},
        {"circle offset in local space",
         {"circle", {0, 0}, 0.2f, {}, 0, {2, 2, 1}, {1, 0}},
         {"circle", {2.3f, 0}, 0.2f, {}, 0, one, {}},
         true},
        {"circle off a box corner",
         {"box", {0, 0}, 0, {2, 2}, 0, one, {}},
         {"circle", {1.3f, 1.3f}, 0.4f, {}, 0, one, {}},
         false},
        {"circle over a box edge",
         {"box", {0, 0}, 0, {2, 2}, 0, one, {}},
         {"circle", {1.3f, 0.9f}, 0.4f, {}, 0, one, {}},
         true},
        {"circle inside a box",
         {"circle", {0.1f, 0}, 0.1f, {}, 0, one, {}},
         {"box", {0, 0}, 0, {3, 3}, 0, one, {}},
         true},
        {"boxes apart on y",
         {"box", {0, 0}, 0, {1, 1}, 0, one, {}},
         {"box", {0, 1.1f}, 0, {1, 1}, 0, one, {}},
         false},
        {"boxes overlapping",
         {"box", {0, 0}, 0, {1, 1}, 0, one, {}},
         {"box", {0.9f, 0.9f}, 0, {1, 1}, 0, one, {}},
         true},
        {"box scaled",
         {"box", {0, 0}, 0, {1, 1}, 0, {3, 1, 1}, {}},
         {"box", {1.9f, 0}, 0, {1, 1}, 0, one, {}},
         true},
        {"thin box turned upright",
         {"box", {0, 0}, 0, {4, 0.2f}, 90, one, {}},
         {"box", {0, 1.8f}, 0, {0.2f, 0.2f}, 0, one, {}},
         true},
        {"thin box turned, not reaching sideways",
         {"box", {0, 0}, 0, {4, 0.2f}, 90, one, {}},
         {"box", {1.8f, 0}, 0, {0.2f, 0.2f}, 0, one, {}},
         false},
        {"box turned 45 degrees: its bounding box",
         {"box", {0, 0}, 0, {2, 2}, 45, one, {}},
         {"circle", {1.3f, 1.3f}, 0.1f, {}, 0, one, {}},
         true},
    };
    for (const Case& k : cases) {
        SceneObject* made[2];
        const Side* sides[2] = {&k.a, &k.b};
        for (int i = 0; i < 2; ++i) {
            const Side& s = *sides[i];
            SceneObject& o = engine->create(i == 0 ? "A" : "B");
            o.set_position(s.at);
            o.set_rotation(s.rotation);
            o.set_local_scale(s.scale);
            auto* t = o.add<TriggerShape>();
            t->shape = s.shape;
            t->radius = s.radius;
            t->size = s.size;
            t->offset = s.offset;
            o.add<ContactProbe>();
            made[i] = &o;
        }
        frame();
        EXPECT_EQ(take().size(), k.contact ? 2u : 0u) << k.what;
        // Both go before the next case, which is built around the same origin.
        engine->destroy_now(*made[0]);
        engine->destroy_now(*made[1]);
    }
}

TEST_F(ContactsTest, AnObjectNeverTouchesItselfOrItsDescendants) {
    SceneObject& craft = circle("Craft", {0, 0}, 1.0f);
    // Lies wholly inside the first shape, so it would raise a contact if an object could touch
    // itself.
    craft.add<TriggerShape>()->radius = 0.5f;  // a second shape on the same object
    SceneObject& wing = circle("Wing", {0.3f, 0}, 0.5f, &craft);
    SceneObject& tip = circle("Tip", {0.5f, 0}, 0.5f, &wing);
    SceneObject& gun = circle("Gun", {-0.3f, 0}, 0.5f, &craft);  // a sibling of Wing
    frame();
    std::vector<Hit> got = take();
    // Craft overlaps everything but is an ancestor of all three, and Tip sits under Wing. That
    // leaves Gun against Wing, 0.6 apart, and against Tip, 0.8 apart, both within 1.
    std::set<Hit> want{{&wing, &gun}, {&gun, &wing}, {&tip, &gun}, {&gun, &tip}};
    EXPECT_EQ(std::set<Hit>(got.begin(), got.end()), want);
    // The set above would swallow a repeated delivery; the count does not.
    EXPECT_EQ(got.size(), want.size());
}

TEST_F(ContactsTest, HandlerThatHidesOrRecyclesItsObjectStopsDeliveryToIt) {
    Template& tmpl = engine->pool().add_template("Shot", "test");
    // A prototype takes no part in contacts: with the shot recycled, the shape count below is 2,
    // for First and Second alone.
    SceneObject& proto = engine->create("Shot", nullptr, Engine::Mode::Prototype);
    proto.add<TriggerShape>()->radius = 0.2f;
    proto.add<ContactProbe>()->action = ContactProbe::RecycleSelf;
    proto.add<ContactProbe>();  // after the recycling one: must hear nothing
    // Has to be set before the first spawn, which copies from it.
    tmpl.prototype = &proto;

    SceneObject& first = circle("First", {0, 0}, 0.5f);
    SceneObject& second = circle("Second", {0.1f, 0}, 0.5f);
    frame();
    // Emptied here so that the lists below hold only what the shot causes.
    take();  // First and Second touch each other

    SceneObject& shot = engine->pool().spawn(tmpl, {0, 0});
    // The first probe on the object, the one that recycles. The pointer stays good across
    // recycling because the pool hands the same object out again.
    auto* recycler = shot.get<ContactProbe>();
    frame();
    // First hears the shot, the shot recycles itself on it; Second's contact with the
    // recycled shot is dropped.
    EXPECT_EQ(take(), (std::vector<Hit>{{&first, &shot}, {&shot, &first}}));
    EXPECT_FALSE(shot.active());
    EXPECT_EQ(engine->contacts().shape_count(), 2u);

    // The reused copy overlaps the same targets: a fresh contact, the template's fields
    // copied in without disturbing its registration.
    SceneObject& again = engine->pool().spawn(tmpl, {0, 0});
    ASSERT_EQ(&again, &shot);
    // First, Second and the shot, each once: copying the template's fields again must neither lose
    // the shape nor register it twice.
    EXPECT_EQ(engine->contacts().shape_count(), 3u);
    frame();
    EXPECT_EQ(take(), (std::vector<Hit>{{&first, &shot}, {&shot, &first}}));
    // The probe heard one contact in each of its two lives, so without the reset this would be 2.
    EXPECT_EQ(recycler->received, 1);  // counts since its reset from the template

    // Hiding or destroying from a handler: the object hears nothing more this step, the
    // other side still does.
    for (auto action : {ContactProbe::HideSelf, ContactProbe::DestroySelf}) {
        SceneObject& egg = engine->create("Egg");
        egg.add<TriggerShape>()->radius = 0.2f;
        egg.add<ContactProbe>()->action = action;
        egg.add<ContactProbe>();  // hears nothing once the first has hidden or destroyed the egg
        frame();
        // Unlike the recycled shot, an egg that hides or destroys itself is still reported to
        // Second. It hears only First itself, and its second probe nothing.
        EXPECT_EQ(take(), (std::vector<Hit>{{&first, &egg}, {&egg, &first}, {&second, &egg}}));
        engine->destroy_now(egg);  // nothing left to do when it destroyed itself
    }

    // A handler that hides the object it touched: that object hears nothing after.
    first.get<ContactProbe>()->action = ContactProbe::HideOther;
    SceneObject& pickup = circle("Pickup", {0, 0}, 0.2f);
    frame();
    // Pickup is hidden before its own turn, so it hears nobody, while both circles still hear it.
    EXPECT_EQ(take(), (std::vector<Hit>{{&first, &pickup}, {&second, &pickup}}));
    EXPECT_FALSE(pickup.active());
}

TEST_F(ContactsTest, PickFindsTheNearestShapeUnderThePoint) {
    // The camera looks along +z from z -10: a lower z is nearer the viewer.
    SceneObject& back = box("Back", {0, 0, 0}, {6, 6});
    // Craft and Twin match in place and size, so only the order in which they were shown can
    // decide between them.
    SceneObject& craft = circle("Craft", {1, 0, -2}, 0.5f);
    SceneObject& twin = circle("Twin", {1, 0, -2}, 0.5f);
    Contacts& contacts = engine->contacts();
    // The point is about 0.22 from the circles' centre. Its own z plays no part: the shapes at -2
    // are found from 0.
    EXPECT_EQ(contacts.pick({1.2f, 0.1f, 0}), &twin);  // same depth: the latest shown
    twin.hide();
    EXPECT_EQ(contacts.pick({1.2f, 0.1f, 0}), &craft);
    twin.show();
    // Hiding and showing makes Craft the latest shown, so the tie now goes its way.
    craft.hide();
    craft.show();
    EXPECT_EQ(contacts.pick({1.2f, 0.1f, 0}), &craft);
    EXPECT_EQ(contacts.pick({-2, 2, 0}), &back);
    EXPECT_EQ(contacts.pick({3, -3, 0}), &back);  // the box's edge counts
    EXPECT_EQ(contacts.pick({3.01f, 0, 0}), nullptr);
    // Moves the big box in front of the circles, since -5 is nearer than -2; being larger does not
    // hold it back.
    back.set_position({0, 0, -5});
    EXPECT_EQ(contacts.pick({1.2f, 0.1f, 0}), &back);
}

// Random scenes, moved and partly hidden every step: the contacts raised must be exactly the
// pairs a brute-force check finds overlapping now and not at the previous step (or whose
// shapes were shown again since).
TEST_F(ContactsTest, BroadphaseMatchesBruteForceOnRandomScenes) {
    // A fixed seed, so that a failing step comes back the same on the next run.
    Random rnd(20240611);
    Contacts& contacts = engine->contacts();
    contacts.set_collides(1, 2, false);
    contacts.set_collides(3, 3, false);
    // Objects get layers 0 to 4, so one layer in five is barred from everything and the filter has
    // plenty to reject.
    for (int l = 0; l < Contacts::kLayers; ++l) contacts.set_collides(4, l, false);  // meets nothing

    std::vector<SceneObject*> objs;
    for (int i = 0; i < 300; ++i) {
        SceneObject* parent = nullptr;
        // The upper bound of an integer range is left out, so the index stays below i and a parent
        // is always an object already made.
        if (i > 10 && rnd.range(0, 5) == 0) parent = objs[static_cast<std::size_t>(rnd.range(0, i))];
        SceneObject& o = engine->create("S", parent);
        if (parent) o.set_local_position({rnd.range(-1.0f, 1.0f), rnd.range(-1.0f, 1.0f)});
        o.set_layer(rnd.range(0, 5));
        // The y scale can be negative, which must not turn a shape's size negative.
        if (rnd.range(0, 4) == 0) o.set_local_scale({rnd.range(0.5f, 2.0f), rnd.range(-2.0f, 2.0f), 1});
        auto* s = o.add<TriggerShape>();
        // About one shape in 40 is far larger than the rest, up to 24 units along a box side where
        // ordinary ones stay within 1.2, so that the broadphase has to cope with both.
        bool huge = rnd.range(0, 40) == 0;
        float extent = huge ? rnd.range(3.0f, 12.0f) : rnd.range(0.05f, 0.6f);
        if (rnd.range(0, 2) == 0) {
            s->shape = "box";
            s->size = {extent * rnd.range(0.3f, 2.0f), extent * rnd.range(0.3f, 2.0f)};
            if (rnd.range(0, 3) == 0) o.set_local_rotation(rnd.range(-180.0f, 180.0f));
        } else {
            s->radius = extent * 0.5f;
        }
        if (rnd.range(0, 5) == 0) s->offset = {rnd.range(-0.3f, 0.3f), rnd.range(-0.3f, 0.3f)};
        o.add<ContactProbe>();
        objs.push_back(&o);
    }

    // One shape in world space. The bounds are filled for both kinds; r stays 0 for a box, which
    // is never asked for it.
    struct Geo {
        bool circle;
        float cx, cy, r, x0, y0, x1, y1;
    };
    auto geo = [](const SceneObject& o) {
        const auto* s = o.get<TriggerShape>();
        // The offset goes through the object's whole transform, so parents' rotation and scale
        // move it as well.
        Vec3 c = o.transform_point({s->offset.x, s->offset.y, 0});
        Vec3 sc = o.world_scale();
        Geo g{s->shape == "circle", c.x, c.y, 0, 0, 0, 0, 0};
        float ex, ey;
        if (g.circle) {
            g.r = s->radius * std::max(std::abs(sc.x), std::abs(sc.y));
            ex = ey = g.r;
        } else {
            float hx = std::abs(s->size.x * sc.x) / 2, hy = std::abs(s->size.y * sc.y) / 2;
            float cs = std::abs(std::cos(o.rotation() * kDeg2Rad)),
                  sn = std::abs(std::sin(o.rotation() * kDeg2Rad));
            // Half extents of the box around a turned box. At 90 degrees the cosine is 0 and the
            // sine 1, so width and height change places.
            ex = cs * hx + sn * hy;
            ey = sn * hx + cs * hy;
        }
        g.x0 = c.x - ex;
        g.x1 = c.x + ex;
        g.y0 = c.y - ey;
        g.y1 = c.y + ey;
        return g;
    };
    // The comparisons are strict, so shapes that just touch do not count as overlapping. Distances
    // are compared squared, which needs no root.
    auto overlap = [](const Geo& a, const Geo& b) {
        if (a.circle && b.circle) {
            float dx = a.cx - b.cx, dy = a.cy - b.cy;
            return dx * dx + dy * dy < (a.r + b.r) * (a.r + b.r);
        }
        if (!a.circle && !b.circle) return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
        const Geo& c = a.circle ? a : b;
        const Geo& k = a.circle ? b : a;
        // Clamping the centre to the box gives the box's nearest point. A centre inside clamps to
        // itself, so the distance is 0 and any positive radius overlaps.
        float dx = c.cx - std::clamp(c.cx, k.x0, k.x1), dy = c.cy - std::clamp(c.cy, k.y0, k.y1);
        return dx * dx + dy * dy < c.r * c.r;
    };
    // Tries each unordered pair of the 300 objects, 44850 in all, by the same rules as the
    // contacts: both active, layers that meet, neither an ancestor of the other.
    auto brute = [&] {
        std::set<Hit> out;
        std::vector<Geo> g;
        for (auto* o : objs) g.push_back(geo(*o));
        for (std::size_t i = 0; i < objs.size(); ++i)
            for (std::size_t j = i + 1; j < objs.size(); ++j) {
                const SceneObject *a = objs[i], *b = objs[j];
                if (!a->active() || !b->active() || !contacts.collides(a->layer(), b->layer())) continue;
                if (a->is_descendant_of(b) || b->is_descendant_of(a) || !overlap(g[i], g[j])) continue;
                // Stored smaller pointer first, so that the same two objects make the same key at
                // each step and can be looked up in before.
                out.emplace(std::min(a, b), std::max(a, b));
            }
        return out;
    };

    std::set<Hit> before;
    std::size_t raised = 0;
    for (int step = 0; step < 12; ++step) {
        std::set<const SceneObject*> toggled;
        // Roots jump anywhere in the field, while children only drift sideways from where their
        // parent carries them. One object in 20 flips its shown state and another one in 20 is
        // hidden and shown at once.
        for (auto* o : objs) {
            if (!o->parent())
                o->set_position({rnd.range(-3.4f, 3.4f), rnd.range(-6.0f, 6.0f)});
            else if (step > 0)
                o->set_local_position(o->local_position() + Vec3(rnd.range(-0.3f, 0.3f), 0));
            int roll = rnd.range(0, 20);
            if (roll == 0) o->set_shown(!o->shown_self());
            if (roll == 1) {
                o->hide();
                o->show();
            }
            if (roll <= 1) toggled.insert(o);
        }
        // A shape whose object or an ancestor was switched has a new identity.
        auto fresh = [&](const SceneObject* o) {
            // Walks up through the parents, because switching an ancestor hides and shows
            // everything below it.
            for (; o; o = o->parent())
                if (toggled.count(o)) return true;
            return false;
        };
        // Worked out after all the moves and before the frame. The probes only take notes, so the
        // step itself changes nothing that was counted here.
        std::set<Hit> now = brute();
        std::multiset<Hit> want;
        for (const Hit& p : now)
            if (!before.count(p) || fresh(p.first) || fresh(p.second)) {
                // Each object carries one probe, so a pair is heard once from each side.
                want.insert(p);
                want.emplace(p.second, p.first);
            }
        frame();
        std::vector<Hit> got = take();
        // Stops at the first step that differs. The multiset makes a contact raised twice fail as
        // well as a missing one.
        ASSERT_EQ(std::multiset<Hit>(got.begin(), got.end()), want) << "step " << step;
        raised += got.size();
        // Holds each overlapping pair, not only the newly raised ones, so a contact that goes on
        // stays silent at the next step.
        before = now;
    }
    // Without this the test could pass on scenes where hardly anything met.
    EXPECT_GT(raised, 1000u);  // the scenes are dense enough to mean something
}

}  // namespace
}  // namespace hs

// The contact layers as data: the shipped file (read with the game's templates) lets only the
// pairs a hit rule uses meet, and a broken file is reported and leaves the matrix as it was.
#include "platform/contact_layers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "platform/contacts.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/scenes.h"

namespace hs {
namespace {

// Counts deliveries over all objects together, since the counter is static. It has to be zeroed
// before each pair, and a pair that meets brings it to 2, one for each side.
struct Heard : Component {
    static inline int count = 0;
    void on_trigger(SceneObject&) override { ++count; }
};

TEST(ContactLayers, ShippedFileLetsOnlyHitRulePairsMeet) {
    // Types are registered before the templates are loaded, because the templates are built out of
    // them.
    register_game_types();
    register_type<Heard>("TestHeard");
    auto engine = headless::make_engine();
    ASSERT_TRUE(engine->scenes().load_templates());
    Contacts& contacts = engine->contacts();

    using Pair = std::pair<std::string, std::string>;
    // Each pair is written once, in one order; the lookup below tries both.
    const std::set<Pair> meet = {{"PlayerShot", "Enemy"}, {"PlayerShot", "EnemyShot"}, {"Player", "Enemy"},
                                 {"Player", "EnemyShot"}, {"Player", "Item"}};
    const char* layers[] = {"Default", "Player", "PlayerShot", "Enemy", "EnemyShot", "Item"};
    // All 36 ordered combinations are tried, a layer with itself included, so a pair wrongly
    // allowed fails as surely as one wrongly barred.
    for (const char* a : layers) {
        for (const char* b : layers) {
            SCOPED_TRACE(std::string(a) + " / " + b);
            SceneObject* two[2];
            for (int k = 0; k < 2; ++k) {
                SceneObject& o = engine->create(k ? "B" : "A");
                o.set_layer(contacts.layer_id(k ? b : a));
                // The centres are 0.1 apart and the radii add up to 1, so the shapes overlap in
                // each case and only the layers decide.
                o.set_position({0.1f * static_cast<float>(k), 0, 0});
                o.add<TriggerShape>()->radius = 0.5f;
                o.add<Heard>();
                two[k] = &o;
            }
            Heard::count = 0;
            engine->frame(1.0f / 60);
            const bool expected = meet.count({a, b}) || meet.count({b, a});
            EXPECT_EQ(Heard::count, expected ? 2 : 0);
            // Removed at once, so that the next pair does not meet these two.
            for (SceneObject* o : two) engine->destroy_now(*o);
        }
    }
}

TEST(ContactLayers, LayersAreNamedInTheOrderListed) {
    auto engine = headless::make_engine();
    Contacts& contacts = engine->contacts();
    std::string error;
    ASSERT_TRUE(read_contact_layers(contacts, R"({"layers": ["B", "A"], "contacts": [["A", "Default"]]})", &error))
        << error;
    // Default already holds number 0, so the listed names start at 1, in file order and not by
    // alphabet.
    EXPECT_EQ(contacts.layer_id("B"), 1);
    EXPECT_EQ(contacts.layer_id("A"), 2);
    EXPECT_TRUE(contacts.collides(2, 0));
    // Reading a file replaces the matrix in which everything meets: a pair it does not list is
    // off, even Default with itself.
    EXPECT_FALSE(contacts.collides(0, 0));
    EXPECT_FALSE(contacts.collides(1, 2));
    // A layer a scene names later is new and meets nothing.
    const int late = contacts.layer_id("Late");
    EXPECT_FALSE(contacts.collides(late, 0));
    EXPECT_FALSE(contacts.collides(late, late));
}

TEST(ContactLayers, BrokenFileIsReportedAndChangesNothing) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"{", "JSON"},
        {"[]", "object"},
        {R"({"layers": ["A"]})", "contacts"},
        {R"({"layers": "A", "contacts": []})", "layers"},
        {R"({"layers": [1], "contacts": []})", "layers"},
        {R"({"layers": [""], "contacts": []})", "name"},
        {R"({"layers": ["A"], "contacts": [["A"]]})", "contacts"},
        {R"({"layers": ["A"], "contacts": [["A", 2]]})", "contacts"},
        {R"({"layers": ["A"], "contacts": [["A", "B"]]})", "not listed"},
        {R"({"layers": ["A"], "contacts": [], "pairs": []})", "pairs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new engine for each case, so that nothing an earlier text might have changed can hide
        // a failure here.
        auto engine = headless::make_engine();
        Contacts& contacts = engine->contacts();
        std::string error;
        EXPECT_FALSE(read_contact_layers(contacts, c.text, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(contacts.collides(0, 0));  // still the default: everything meets
        // Several of the texts list a good layer "A" before their mistake, so this shows that no
        // name is taken over until the whole file has been accepted.
        EXPECT_EQ(contacts.layer_name(1), "");
    }
}

}  // namespace
}  // namespace hs

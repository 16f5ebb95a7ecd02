// Enemy fire and drops: the egg roll, the egg's flight and its hit on the craft, the drop
// after a kill, the shop's boosts, the endless speed-up, and the homing chickens and shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../support/level_fixture.h"
#include "backends/headless/headless.h"
#include "enemies/enemy_fire.h"
#include "enemies/enemy_shots.h"
#include "enemies/move_enemy.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "player/items.h"
#include "player/player.h"
#include "run/game_manager_behavior.h"

namespace hs {
namespace {

// Counts the showings of each test template's copies, by kind.
struct Tally : Component {
    // A static pointer lets every Tally, on whichever copy it sits, reach the map of the running
    // test. While it is null, showings are not counted.
    static inline std::map<std::string, int>* shown = nullptr;
    std::string kind;
    // Counting on enable, not on creation, means a pooled copy that is shown again is counted
    // again.
    void on_enable() override {
        if (shown) ++(*shown)[kind];
    }
};

// Tests set the fields of `fire`, run frames or call its methods, and then read the outcome from
// `shown` by kind or from the live copies of a template.
class FireTest : public testing::LevelTest {
protected:
    void SetUp() override {
        register_type<Tally>("TestTally");
        // The map is hooked up before any template exists, so no showing can be missed.
        Tally::shown = &shown;
        stage_run();
        SceneObject& label = engine->create("RocketLabel", run_obj, Engine::Mode::Staged);
        run->text_rocket = Ref(label.add<Text>());
        stage_house();
        fire = house->add<RandomBulletEnemy>();
        stage_craft();
        shield->hide();

        // The burst comes first because make() copies `burst` into each egg's prototype. An egg
        // made before it would carry an empty reference.
        burst = make("CraftBurst");
        for (int k = 0; k < 3; ++k) fire->bulletPrefab.push_back(make("Egg" + std::to_string(k), true));
        for (int k = 0; k < 4; ++k) fire->GunPrefab.push_back(make("Gun" + std::to_string(k), false, true));
        fire->itemPrefab = make("Plain", false, true);
        fire->PowerPrefab = make("Power", false, true);
        fire->chickenDieEF = make("Feathers");
        fire->minSpeedBullet = 2;
        fire->maxSpeedBullet = 3;
        // Activation comes last, once the prefabs and speeds are in place, so no component runs
        // with half-filled fields.
        activate();
    }
    // `shown` dies with the fixture while the static pointer outlives it, so the pointer is
    // cleared to keep it from dangling.
    void TearDown() override { Tally::shown = nullptr; }

    TemplateRef make(const std::string& kind, bool egg = false, bool item = false) {
        Template& t = add_template("Test" + kind);
        // The template keeps its number but the kind drops it: "Egg0", "Egg1" and "Egg2" are all
        // tallied as "Egg". A name without digits, such as "Power", is kept whole, because
        // find_first_of returns npos and substr then takes everything.
        t.prototype->add<Tally>()->kind = kind.substr(0, kind.find_first_of("0123456789"));
        if (egg) t.prototype->add<BulletEnemy>()->EF_PlayerDie = burst;
        if (item) t.prototype->add<MoveItem>();
        return TemplateRef{&t};
    }
    void chickens(int n) {
        for (int k = 0; k < n; ++k) {
            SceneObject& c = engine->create("Hen", house);
            // The hens stand in a row at y 3, half a unit apart from x -1, so four of them are at
            // -1, -0.5, 0 and 0.5. Different x values let a test tell which hen dropped an egg.
            c.set_position({-1.0f + 0.5f * static_cast<float>(k), 3, 0});
        }
    }
    // The matches are gathered into a vector first, so a caller can recycle them while looping
    // without disturbing the engine's own walk over live objects.
    std::vector<SceneObject*> live_copies(TemplateRef t) {
        std::vector<SceneObject*> out;
        engine->for_each_live([&](SceneObject& o) {
            if (o.from_template() == t.tmpl && o.active()) out.push_back(&o);
        });
        return out;
    }
    int eggs_shown() { return shown["Egg"]; }

    std::map<std::string, int> shown;
    RandomBulletEnemy* fire = nullptr;
    TemplateRef burst;
};

TEST_F(FireTest, EggRollsDropOnlyWithTwoChickensAndByTheirRate) {
    struct Case {
        // The pair with 2 and 1 chickens at 100% pins the limit: two are enough for an egg, one is
        // not. A rate of 0 gives none, unlike the drop rates further down, where 0 can still
        // succeed.
        int rate, chickens, eggs;  // over 16 rolls
    } cases[] = {{0, 5, 0}, {100, 5, 16}, {100, 2, 16}, {100, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << "% with " << c.chickens);
        // The child list is copied because destroying a hen changes the house's own list during
        // the loop.
        for (SceneObject* h : std::vector<SceneObject*>(house->children())) engine->destroy_now(*h);
        chickens(c.chickens);
        shown.clear();
        fire->rateSpawn = c.rate;
        fire->timeSpawnBullet = 0.25f;
        fire->timecount = 0;
        fire->begin = true;
        // A beat of 0.25 s is 16 frames, so 256 frames hold exactly 16 rolls and end on one, which
        // is why `timecount` can be compared with 0 exactly.
        frames(16 * 16);
        EXPECT_EQ(eggs_shown(), c.eggs);
        EXPECT_EQ(fire->timecount, 0);  // every roll restarts the beat, egg or not
    }
}

TEST_F(FireTest, NoRollsWithoutTheEggSwitchOrTheCraft) {
    chickens(3);
    fire->rateSpawn = 100;
    fire->timeSpawnBullet = 0.25f;
    // One second is four beats long, so with hens present and a rate of 100 only the missing
    // `begin` can be holding the eggs back.
    frames(64);
    EXPECT_EQ(eggs_shown(), 0);
    fire->begin = true;
    craft_root->hide();
    frames(64);
    EXPECT_EQ(eggs_shown(), 0);
    EXPECT_EQ(fire->timecount, 0);  // the beat waits with the craft
}

TEST_F(FireTest, AnEggFallsFromAChickenAtARandomSpeedBetweenTheLimits) {
    chickens(4);
    fire->rateSpawn = 100;
    fire->timeSpawnBullet = 0.1f;
    fire->begin = true;
    for (int roll = 0; roll < 40; ++roll) {
        shown.clear();
        // Six frames are 0.094 s and seven are 0.109 s, so a beat of 0.1 s is reached on the
        // seventh. The timer then restarts from zero, and each pass sees exactly one roll.
        frames(7);
        ASSERT_EQ(eggs_shown(), 1);
        const SceneObject& hen = *house->child(fire->numberGetChild);
        bool found = false;
        for (TemplateRef t : fire->bulletPrefab)
            for (SceneObject* o : live_copies(t)) {
                // An egg gets its start time when it first flies, so the one rolled on the last
                // frame still has 0. Older eggs came from other hens and would fail the x
                // comparison.
                auto* egg = o->get<BulletEnemy>();
                if (egg->startTime != 0) continue;  // not this roll's egg
                found = true;
                EXPECT_EQ(egg->startPosition, Vec3(hen.position().x, 3, 1));
                // The end point is 10.5 below the hen, here at y -7.5, so an egg from this height
                // leaves the field before reaching it.
                EXPECT_EQ(egg->targetPosition, Vec3(hen.position().x, 3 - 10.5f, 1));
                EXPECT_GE(egg->speed, 2);
                EXPECT_LE(egg->speed, 3);
            }
        EXPECT_TRUE(found);
    }
}

// The egg flies a straight line at its speed and goes at its end point, below -5.5, or
// beside the play field, whichever comes first.
TEST_F(FireTest, EggFlightEndsAtItsEndOrAtTheEdge) {
    // The first path ends at y -5.3, just above the limit of -5.5, so the egg reaches its end. The
    // second aims at -6.5 and is cut off on the way, and the third leaves through the right side.
    struct Case {
        Vec3 from, to;
        bool at_end;
    } cases[] = {
        {{0, 5.2f, 1}, {0, -5.3f, 1}, true},
        {{0, 4, 1}, {0, -6.5f, 1}, false},
        {{3, 0, 1}, {4, -1, 1}, false},
    };
    for (const Case& c : cases) {
        SceneObject& o = engine->pool().spawn(fire->bulletPrefab[0], c.from);
        auto* egg = o.get<BulletEnemy>();
        egg->speed = 4;
        egg->startPosition = c.from;
        egg->targetPosition = c.to;
        frames(1);
        // `startTime` is read only after one frame, because the egg sets it when it begins to fly.
        const float start = egg->startTime;
        frames(8);
        // The fraction of the path flown is time times speed over length. For the first case,
        // 0.125 s at speed 4 covers 0.5 of 10.5 units, so t is about 0.048.
        const float t = (static_cast<float>(engine->time.time) - start) * 4 / distance(c.from, c.to);
        EXPECT_NEAR(distance(o.position(), lerp(c.from, c.to, t)), 0, 1e-4);
        while (o.active()) frames(1);
        const Vec3 last = o.position();  // where it was recycled
        if (c.at_end) {
            EXPECT_EQ(last, c.to);
        } else {
            EXPECT_NE(last, c.to);
            EXPECT_TRUE(last.y < -5.5f || last.x > 3.4f);
        }
    }
}

TEST_F(FireTest, TheShieldTakesOneEggThenTheNextCostsTheCraft) {
    // Vibration is switched on in the preferences so that each hit can be counted through
    // vibrations().
    keys::write(engine->prefs(), keys::Vibrate, 1);
    craft->saveZone = true;
    shield->show();
    frames(1);
    // The flight's ends are set by hand because these eggs do not come from a roll. The hits are
    // then made by calling on_trigger directly, so they do not depend on where an egg has got to.
    auto egg_at = [&](float x) -> SceneObject& {
        SceneObject& o = engine->pool().spawn(fire->bulletPrefab[1], {x, 0, 1});
        auto* e = o.get<BulletEnemy>();
        e->startPosition = {x, 0, 1};
        e->targetPosition = {x, -10, 1};
        return o;
    };
    SceneObject& first = egg_at(0);
    frames(1);
    first.get<BulletEnemy>()->on_trigger(*body);
    EXPECT_FALSE(craft->saveZone);
    EXPECT_FALSE(shield->active());
    EXPECT_TRUE(craft_root->active());
    EXPECT_FALSE(run->gameOver);
    EXPECT_FALSE(first.active());
    EXPECT_EQ(vibrations(), 1);
    EXPECT_EQ(shown["CraftBurst"], 0);

    SceneObject& second = egg_at(1);
    frames(1);
    second.get<BulletEnemy>()->on_trigger(*body);
    EXPECT_FALSE(craft_root->active());
    EXPECT_TRUE(run->gameOver);
    EXPECT_EQ(shown["CraftBurst"], 1);
    EXPECT_EQ(vibrations(), 2);

    // Once the run is over, eggs touch nothing.
    SceneObject& third = egg_at(2);
    frames(1);
    third.get<BulletEnemy>()->on_trigger(*body);
    EXPECT_TRUE(third.active());
    EXPECT_EQ(vibrations(), 2);
}

TEST_F(FireTest, ItemsFallFifteenUnitsFromWhereTheyAreReleased) {
    // SpawnItem is called directly, without a kill. The item is moved to z 1 and its end lies 15
    // lower: from y 2 to -13.
    fire->SpawnItem({1.5f, 2, 0});
    std::vector<SceneObject*> items = live_copies(fire->itemPrefab);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->position(), Vec3(1.5f, 2, 1));
    EXPECT_EQ(items[0]->get<MoveItem>()->startPosition, Vec3(1.5f, 2, 1));
    EXPECT_EQ(items[0]->get<MoveItem>()->targetPosition, Vec3(1.5f, -13, 1));
    EXPECT_EQ(shown["Feathers"], 0);  // a carrier's drop shows no death effect
}

// Thresholds are inclusive: 99 is certain, 0 still one in a hundred, -1 never.
TEST_F(FireTest, DropsAfterAKill) {
    // A kill releases one drop at most, with power tried first. In "then items" the first 2 of 50
    // kills use up the power limit and the other 48 give items. At rate 0, 10000 kills give about
    // 100 drops with a spread of about 10, so the range 50 to 160 leaves ample room for chance.
    struct Case {
        const char* what;
        int power_rate, max_power, item_rate, kills;
        int power_min, power_max, other_min, other_max;  // items released
    } cases[] = {
        {"power capped", 99, 2, -1, 50, 2, 2, 0, 0},         {"then items", 99, 2, 99, 50, 2, 2, 48, 48},
        {"item rate 0", -1, 5, 0, 10000, 0, 0, 50, 160},     {"never", -1, 5, -1, 1000, 0, 0, 0, 0},
        {"power rate 0", 0, 1000, -1, 10000, 50, 160, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        // The count of released power items is what MaxPowerSpawn limits, and it lasts between
        // kills, so it is reset for each case.
        fire->SpawnedPower = 0;
        fire->rateSpawnPower = c.power_rate;
        fire->MaxPowerSpawn = c.max_power;
        fire->rateSpawnItem = c.item_rate;
        for (int k = 0; k < c.kills; ++k) fire->RandonItem({0, 2, 0});
        EXPECT_GE(shown["Power"], c.power_min);
        EXPECT_LE(shown["Power"], c.power_max);
        EXPECT_EQ(fire->SpawnedPower, shown["Power"]);
        const int other = shown["Gun"] + shown["Plain"];
        EXPECT_GE(other, c.other_min);
        EXPECT_LE(other, c.other_max);
        EXPECT_EQ(shown["Feathers"], c.kills);  // the death effect comes with every kill
        // Copies go back to the pool after each case, so thousands of live items do not pile up
        // over the table.
        for (TemplateRef t : {fire->itemPrefab, fire->PowerPrefab, fire->chickenDieEF})
            for (SceneObject* o : live_copies(t)) engine->pool().recycle(*o);
        for (TemplateRef t : fire->GunPrefab)
            for (SceneObject* o : live_copies(t)) engine->pool().recycle(*o);
    }
}

TEST_F(FireTest, GunAndPlainItemsShareTheDropsAndEveryGunComes) {
    fire->rateSpawnPower = -1;
    fire->rateSpawnItem = 99;
    for (int k = 0; k < 4000; ++k) fire->RandonItem({0, 2, 0});
    // With power at -1 and items at 99, each kill gives one item. An even split of 4000 has a
    // standard deviation of about 32, so 150 is more than four of them. Each of the four guns then
    // expects about 500, well over the 300 asked for.
    EXPECT_NEAR(shown["Gun"], 2000, 150);  // rolls 0 to 49 of 100
    EXPECT_EQ(shown["Gun"] + shown["Plain"], 4000);
    for (int g = 0; g < 4; ++g) EXPECT_GT(fire->GunPrefab[static_cast<std::size_t>(g)].tmpl->spawned, 300u);
}

// `item1` and `item2` are the stock bought beforehand, and the last three fields are what it must
// turn into. The second boost gives a power item in a normal run but a rocket in an endless one.
struct BoostCase {
    const char* what;
    bool endless;
    int item1, item2;
    int plain, power, rockets;
};
void PrintTo(const BoostCase& c, std::ostream* os) { *os << c.what; }  // not the raw bytes

class BoostTest : public FireTest, public ::testing::WithParamInterface<BoostCase> {
protected:
    void SetUp() override {
        // The scene value is chosen before the base SetUp, which stages the run. Set afterwards,
        // it would come too late for that.
        scene_value = GetParam().endless ? 40 : 3;
        FireTest::SetUp();
    }
};

TEST_P(BoostTest, StartInGameUsesUpTheBoughtBoosts) {
    const BoostCase& c = GetParam();
    Preferences& prefs = engine->prefs();
    // The stock is written after activation but before the first frame, which is when the boosts
    // are used up.
    keys::write(prefs, keys::BoughtItem1, c.item1);
    keys::write(prefs, keys::BoughtItem2, c.item2);
    frames(1);  // the run state writes "EndLess" and the stock; then the boosts apply
    EXPECT_EQ(shown["Plain"], c.plain);
    EXPECT_EQ(shown["Power"], c.power);
    EXPECT_EQ(keys::read(prefs, keys::rocket), c.rockets);
    EXPECT_EQ(keys::read(prefs, keys::BoughtItem1), 0);
    EXPECT_EQ(keys::read(prefs, keys::BoughtItem2), 0);
    if (c.plain) {
        std::vector<float> xs;
        for (SceneObject* o : live_copies(fire->itemPrefab)) {
            xs.push_back(o->get<MoveItem>()->startPosition.x);
            EXPECT_EQ(o->get<MoveItem>()->startPosition.y, 6);
        }
        // The order in which live copies are visited is not part of the check, so the positions
        // are sorted before comparing.
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, (std::vector<float>{-0.5f, 0, 0.5f}));
    }
    if (c.power) {
        auto* item = live_copies(fire->PowerPrefab).at(0)->get<MoveItem>();
        EXPECT_EQ(item->startPosition, Vec3(0, 6, 0));
        // A boost falls 12 units, from y 6 to -6, and stays at z 0, unlike a drop from SpawnItem.
        EXPECT_EQ(item->targetPosition, Vec3(0, -6, 0));
    }
    if (c.endless && c.item2) {
        EXPECT_EQ(run->text_rocket->text(), "X 1");
    }
    // Reading `shown` with [] adds zero entries, so it must be cleared for empty() to mean that
    // nothing was shown.
    shown.clear();
    fire->StartInGame();  // a second call finds nothing left
    EXPECT_TRUE(shown.empty());
}

// The last argument names each case after `what`, so those strings may hold only letters, digits
// and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, BoostTest,
                         ::testing::Values(BoostCase{"none", false, 0, 0, 0, 0, 0},
                                           BoostCase{"items", false, 1, 0, 3, 0, 0},
                                           BoostCase{"power", false, 0, 1, 0, 1, 0},
                                           BoostCase{"endless_both", true, 1, 1, 3, 0, 1}),
                         [](const auto& info) { return info.param.what; });

// Each call shortens the beat by 1.1% and raises both speeds by 1.1%. After ten, 1.5 s becomes
// about 1.343 and the speeds 2 and 4 become about 2.231 and 4.462. Each call builds on the last,
// and the final values must also be saved in the preferences.
TEST_F(FireTest, TenEndlessWavesSpeedUpTheEggs) {
    fire->timeSpawnBullet = 1.5f;
    fire->minSpeedBullet = 2;
    fire->maxSpeedBullet = 4;
    for (int wave = 0; wave < 10; ++wave) fire->ChangeRateSpawnBullet();
    EXPECT_NEAR(fire->timeSpawnBullet, 1.5 * std::pow(0.989, 10), 1e-5);
    EXPECT_NEAR(fire->minSpeedBullet, 2 * std::pow(1.011, 10), 1e-5);
    EXPECT_NEAR(fire->maxSpeedBullet, 4 * std::pow(1.011, 10), 1e-5);
    const Preferences& prefs = engine->prefs();
    EXPECT_EQ(keys::read(prefs, keys::SaveTimeSpawn), fire->timeSpawnBullet);
    EXPECT_EQ(keys::read(prefs, keys::SaveMinSpeed), fire->minSpeedBullet);
    EXPECT_EQ(keys::read(prefs, keys::SaveMaxSpeed), fire->maxSpeedBullet);
}

// The homing chicken rushes in at triple speed for 1.7 s, then fires about every 1.2 s.
TEST_F(FireTest, HomingChickenRushesThenFiresAtABeat) {
    TemplateRef homing = make("Homing");
    homing.tmpl->prototype->add<BulletDuoiPlayer>()->timeDieBullet = 10;
    SceneObject& hen = engine->create("Hunter", house);
    auto* move = hen.add<MoveEnemy>();
    move->speed = 2;
    auto* hunt = hen.add<InstanBulletHunt>();
    hunt->bulletHuntPrefab = homing;
    frames(1);
    EXPECT_EQ(move->speed, 6);
    // With the frame above this makes 108 frames, or 1.6875 s, just short of 1.7. Two more reach
    // 1.719 s, so the first shot falls between the two checks.
    frames(static_cast<int>(1.7 * 64) - 1);
    EXPECT_EQ(shown["Homing"], 0);
    frames(2);
    EXPECT_EQ(shown["Homing"], 1);
    EXPECT_EQ(move->speed, 2);
    EXPECT_EQ(hunt->count, 1);
    frames(static_cast<int>(1.2 * 64) + 1);
    EXPECT_EQ(shown["Homing"], 2);
    EXPECT_EQ(move->speed, 2);  // divided once only

    run->gameOver = true;  // the run is over: no more shots
    // Three seconds would hold two more beats of 1.2 s, so an unchanged count shows that firing
    // has stopped.
    frames(64 * 3);
    EXPECT_EQ(shown["Homing"], 2);
}

TEST_F(FireTest, HomingShotFollowsTheCraftForItsLifetime) {
    TemplateRef homing = make("Homing");
    auto* proto = homing.tmpl->prototype->add<BulletDuoiPlayer>();
    proto->timeDieBullet = 2;
    proto->EF_PlayerDie = burst;
    SceneObject& shot = engine->pool().spawn(homing, {0, 3, 0});
    frames(32);
    // Moving the craft sideways in mid-flight shows that the shot aims afresh and does not keep
    // its first direction.
    craft_root->set_position({-2, -2, 0});
    Vec3 before = shot.position();
    frames(1);
    Vec3 moved = shot.position() - before;
    EXPECT_NEAR(moved.length(), 3 * kStep, 1e-5);
    Vec3 to = Vec3(-2, -2, 0) - shot.position();
    // The shot's image points up at rotation 0, hence the 90 degrees taken off: a craft straight
    // below is at -90, giving -180. Measuring after the step is fine, as the shot moved along that
    // same line.
    EXPECT_NEAR(shot.rotation(), std::atan2(to.y, to.x) * 180 / 3.1415927f - 90, 1e-3);
    // 32, 1 and 100 frames make 133, about 2.08 s, just past the lifetime of 2.
    frames(100);
    EXPECT_FALSE(shot.active());  // over two seconds old

    // A second one hits the craft: no shield, so the craft is lost.
    SceneObject& next = engine->pool().spawn(homing, {0, 3, 0});
    frames(1);
    EXPECT_EQ(next.get<BulletDuoiPlayer>()->timeCount, kStep);  // a fresh copy's clock
    next.get<BulletDuoiPlayer>()->on_trigger(*body);
    EXPECT_FALSE(next.active());
    EXPECT_TRUE(run->gameOver);
    EXPECT_FALSE(craft_root->active());
    EXPECT_EQ(shown["CraftBurst"], 1);
}

TEST_F(FireTest, HomingShotStandsStillOnceTheRunIsOver) {
    TemplateRef homing = make("Homing");
    homing.tmpl->prototype->add<BulletDuoiPlayer>()->timeDieBullet = 1;
    SceneObject& shot = engine->pool().spawn(homing, {0, 3, 0});
    frames(2);
    run->gameOver = true;
    const Vec3 at = shot.position();
    // Three seconds is three times this shot's lifetime. It is still active afterwards, so its
    // clock stops along with its movement when the run ends.
    frames(64 * 3);
    EXPECT_TRUE(shot.active());
    EXPECT_EQ(shot.position(), at);
}

}  // namespace
}  // namespace hs

// The craft's four guns: every volley row of every style against the rows as the game's
// design lists them, the fire clock, and the levels that fire nothing.
#include "player/guns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "audio/sound_manager.h"
#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/scenes.h"
#include "player/player.h"
#include "player/projectiles.h"
#include "run/game_manager_behavior.h"

namespace hs {
namespace {

// Builds a craft with four hidden guns whose prefabs are the test's own shot templates, each
// carrying a ShotLog that records the object when it is enabled. A test sets craft->valuegun, then
// calls Shoot directly or lets frames drive the gun's clock, and reads the recorded references in
// spawn order. Expected volleys are Shot rows, one per level, turned into world positions and
// angles inside the test. The record is reached through a static pointer, so the fixture sets it
// before anything spawns, empties the list between volleys and unsets the pointer at the end.
constexpr float kStep = 1.0f / 64;
// Off the origin on every axis, so a shot placed without the craft's position shows. The depth of
// -2 must not carry over, since shots are expected at z 0.
constexpr Vec3 kCraft{0.5f, -4.0f, -2.0f};
constexpr float kMuzzle = 0.5f;  // not the default, so a row that ignores it shows

// Sits on the test's shot templates and lists every shot in the order it was spawned.
struct ShotLog : Component {
    // Static because the pool makes the components and they have no way to reach the fixture that
    // wants the list.
    static inline std::vector<ObjectRef>* spawned = nullptr;
    int kind = 0;  // which of the test's templates the shot came from
    // Logging on enable, not on creation, also counts reused objects: clear_shots recycles a
    // volley and the next one may get the same objects back.
    void on_enable() override {
        if (spawned) spawned->push_back(ObjectRef(&object()));
    }
    static void reflect(TypeBuilder<ShotLog>& t) { t.field("kind", &ShotLog::kind); }
};

// One expected shot in the design's notation.
struct Shot {
    // Straight keeps one x from muzzle to target; Angled starts at offset z and reaches offset x
    // at the target. With the craft at x 0.5, A(1.1f, 0) leaves from 0.5 and aims at 1.6.
    enum Form { Straight, Angled } form;
    float x;  // straight: offset; angled: offset at the target height
    float z;  // angled: offset at the muzzle
    float y;  // the height argument
    // Compared only for styles 3 and 4; the first two styles are expected to fire kind 0 whatever
    // the row holds.
    int kind;
};

class GunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        register_type<ShotLog>("TestShotLog");
        ShotLog::spawned = &spawned;
        engine = headless::make_engine();
        // The four templates differ only in kind, so a logged shot tells which entry of the prefab
        // list the gun picked.
        for (int k = 0; k < 4; ++k) {
            Template& t = engine->pool().add_template("TestShot" + std::to_string(k), "test");
            SceneObject& proto = engine->create(t.name, nullptr, Engine::Mode::Prototype);
            proto.add<BulletBehavior>();
            proto.add<ShotLog>()->kind = k;
            t.prototype = &proto;
            shots.push_back(TemplateRef{&t});
        }
        // Staged objects are fully wired first and woken together by activate_staged, so prefabs,
        // Player and rates are in place before any gun runs.
        SceneObject& gm_obj = engine->create("GameManager", nullptr, Engine::Mode::Staged);
        gm = gm_obj.add<GameManagerBehavior>();
        gm->scenesValue = 1;
        SceneObject& root = engine->create("Player_ingame", nullptr, Engine::Mode::Staged);
        root.set_position(kCraft);
        body = &engine->create("Body", &root, Engine::Mode::Staged);
        body->set_tag("Player");
        craft = body->add<Player>();
        std::vector<SceneObject*> roots{&gm_obj, &root};
        guns[0] = add_gun<GunShotStype1>(root, "Gun1");
        guns[1] = add_gun<GunShotStype2>(root, "Gun2");
        guns[2] = add_gun<GunShotStype3>(root, "Gun3");
        guns[3] = add_gun<GunShotStype4>(root, "Gun4");
        engine->activate_staged(roots);
    }
    // The list belongs to the fixture, so a pointer left set would dangle once this test's fixture
    // is destroyed.
    void TearDown() override { ShotLog::spawned = nullptr; }

    template <class G>
    GunShot* add_gun(SceneObject& root, const char* name) {
        SceneObject& o = engine->create(name, &root, Engine::Mode::Staged);
        // Hidden guns keep their clocks still, so the only shots in the list are the ones a test
        // asks for.
        o.hide();
        G* g = o.add<G>();
        // A gun with a single TemplateRef gets kind 0, one with a list gets all four. This must be
        // if constexpr, because for a given G only one of the two assignments compiles.
        if constexpr (std::is_same_v<decltype(G::bulletPrefab), TemplateRef>)
            g->bulletPrefab = shots[0];
        else
            g->bulletPrefab = shots;
        g->Player = ObjectRef(body);
        g->floatvalue = kMuzzle;
        // 0.25 s is exactly 16 frames of 1/64 s, which lets the clock test hit the boundary
        // without rounding.
        g->fireRate = 0.25f;
        return g;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    void clear_shots() {
        // A reference is empty if its shot has already left the field, so only those still live go
        // back to the pool.
        for (auto& r : spawned)
            if (SceneObject* o = r.get()) engine->pool().recycle(*o);
        spawned.clear();
    }

    std::unique_ptr<Engine> engine;
    std::vector<TemplateRef> shots;
    std::vector<ObjectRef> spawned;
    GameManagerBehavior* gm = nullptr;
    SceneObject* body = nullptr;
    Player* craft = nullptr;
    GunShot* guns[4] = {};
};

// The design's notation: S(x) and A(x, z) at the muzzle height fv; heights spelt out where
// a row says so; SK and AK name the shot kind.
constexpr float fv = kMuzzle;
Shot S(float x, float y = fv) { return {Shot::Straight, x, 0, y, 0}; }
Shot A(float x, float z) { return {Shot::Angled, x, z, fv, 0}; }
Shot SK(int kind) { return {Shot::Straight, 0, 0, fv, kind}; }
Shot AK(float x, float z, int kind) { return {Shot::Angled, x, z, fv, kind}; }

// Row i is level i + 1, and the order within a row counts, as shots are compared by index with the
// spawn order. Twin angled shots fly parallel: A(1.283f, 0.083f) and A(1.117f, -0.083f) both drift
// 1.2 sideways, starting 0.166 apart.
const std::vector<std::vector<Shot>> kStyle1 = {
    {S(0)},
    {S(0.08f), S(-0.08f)},
    {S(0.15f), S(-0.15f), S(0)},
    {A(1.1f, 0), A(-1.1f, 0), S(0)},
    {A(1.8f, 0), A(-1.8f, 0), A(0.6f, 0), A(-0.6f, 0)},
    {A(2.4f, 0), A(-2.4f, 0), A(1.2f, 0), A(-1.2f, 0), S(0, 0.6f)},
    {A(2.4f, 0), A(-2.4f, 0), A(1.2f, 0), A(-1.2f, 0), S(0.1f), S(-0.1f)},
    {A(2.4f, 0), A(-2.4f, 0), A(1.2f, 0), A(-1.2f, 0), S(0.15f), S(-0.15f), S(0)},
    {A(2.4f, 0), A(-2.4f, 0), A(1.283f, 0.083f), A(1.117f, -0.083f), A(-1.283f, -0.083f), A(-1.117f, 0.083f),
     S(0.08f), S(-0.08f)},
    {A(2.486f, 0.086f), A(2.314f, -0.086f), A(-2.486f, -0.086f), A(-2.314f, 0.086f), A(1.283f, 0.083f),
     A(1.117f, -0.083f), A(-1.283f, -0.083f), A(-1.117f, 0.083f), S(0.08f), S(-0.08f)},
    {A(3.086f, 0.086f), A(2.914f, -0.086f), A(-3.086f, -0.086f), A(-2.914f, 0.086f), A(1.882f, 0.082f),
     A(1.718f, -0.082f), A(-1.882f, -0.082f), A(-1.718f, 0.082f), A(0.68f, 0.08f), A(0.52f, -0.08f),
     A(-0.68f, -0.08f), A(-0.52f, 0.08f)},
    {A(3.689f, 0.089f), A(3.511f, -0.089f), A(-3.689f, -0.089f), A(-3.511f, 0.089f), A(2.486f, 0.086f),
     A(2.314f, -0.086f), A(-2.486f, -0.086f), A(-2.314f, 0.086f), A(1.283f, 0.083f), A(1.117f, -0.083f),
     A(-1.283f, -0.083f), A(-1.117f, 0.083f), S(0.08f), S(-0.08f)},
};
// A second statement of the row lengths, so a shot dropped from or added to the table above is
// caught even if the gun agrees with it.
const std::vector<int> kStyle1Counts = {1, 2, 3, 3, 4, 5, 6, 7, 8, 10, 12, 14};

// An arrowhead: with fv at 0.5 the outer pair starts at height 0.35, the inner pair at 0.42 and
// the centre at 0.5. From level 5 on the shape stays the same and only the rate changes.
const std::vector<Shot> kStyle2Stream = {S(0.24f, fv - 0.15f), S(-0.24f, fv - 0.15f), S(0.12f, fv - 0.08f),
                                         S(-0.12f, fv - 0.08f), S(0)};
const std::vector<std::vector<Shot>> kStyle2 = {
    {S(0)},
    {S(0.1f), S(-0.1f)},
    {S(0.2f, fv - 0.1f), S(-0.2f, fv - 0.1f), S(0)},
    {S(0.24f, fv - 0.1f), S(-0.24f, fv - 0.1f), S(0.08f), S(-0.08f)},
    kStyle2Stream,
    kStyle2Stream,
    kStyle2Stream,
    kStyle2Stream,
    kStyle2Stream,
    kStyle2Stream,
    kStyle2Stream,
    kStyle2Stream,
};
// Seconds between volleys by level. Shoot writes them into fireRate, so the 0.25 from the fixture
// does not survive the first volley of this style.
const std::vector<float> kStyle2Rates = {0.1f,   0.1f,   0.1f,   0.1f,   0.1f,   0.091f,
                                         0.083f, 0.075f, 0.067f, 0.059f, 0.051f, 0.045f};

// Styles 3 and 4: the side kind (-1 none) and the centre kind per level.
const std::vector<int> kSideKind = {-1, -1, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3};
const std::vector<int> kCentreKind = {0, 1, 0, 1, 2, 1, 2, 3, 2, 3, 2, 3};
// Side pair first, then the centre, matching the spawn order. Level 8 gives sides of kind 1 and a
// centre of kind 3; levels 1 and 2 have the centre alone.
std::vector<std::vector<Shot>> kinds_rows() {
    std::vector<std::vector<Shot>> rows;
    for (std::size_t i = 0; i < kSideKind.size(); ++i) {
        std::vector<Shot> row;
        if (kSideKind[i] >= 0) row = {AK(1.2f, 0.27f, kSideKind[i]), AK(-1.2f, -0.27f, kSideKind[i])};
        row.push_back(SK(kCentreKind[i]));
        rows.push_back(row);
    }
    return rows;
}

struct StyleCase {
    int style;
    float lift;            // added to the start height
    bool aim_from_muzzle;  // angled shots fly straight up from their muzzle offset
    std::vector<std::vector<Shot>> rows;
};

TEST_F(GunsTest, EveryVolleyRowOfEveryStyle) {
    const std::vector<StyleCase> cases = {{0, 0.1f, false, kStyle1},
                                          {1, 0, false, kStyle2},
                                          {2, 0, false, kinds_rows()},
                                          {3, 0, true, kinds_rows()}};
    const Vec3 p = body->position();
    for (const StyleCase& c : cases) {
        ASSERT_EQ(c.rows.size(), 12u);
        GunShot* gun = guns[c.style];
        for (int level = 1; level <= 12; ++level) {
            SCOPED_TRACE("style " + std::to_string(c.style + 1) + ", level " + std::to_string(level));
            const auto& row = c.rows[static_cast<std::size_t>(level - 1)];
            if (c.style == 0) {
                ASSERT_EQ(static_cast<int>(row.size()), kStyle1Counts[static_cast<std::size_t>(level - 1)]);
            }
            craft->valuegun = level;
            clear_shots();
            // Called directly, this skips the clock and works on a hidden gun. No frame runs
            // before the checks, so the shots still stand where they were spawned.
            gun->Shoot();
            ASSERT_EQ(spawned.size(), row.size());
            for (std::size_t i = 0; i < row.size(); ++i) {
                SCOPED_TRACE("shot " + std::to_string(i));
                const Shot& e = row[i];
                // Style 1, level 4, first shot A(1.1f, 0): start (0.5, -3.4), target (1.6, 6.5),
                // so atan2(9.9, 1.1) is 83.66 degrees and the turn is -6.34. Zero turn points up
                // and a lean to the right is negative.
                const float start_x = p.x + (e.form == Shot::Angled ? e.z : e.x);
                const float target_x = p.x + (e.form == Shot::Angled && c.aim_from_muzzle ? e.z : e.x);
                const Vec3 start{start_x, p.y + e.y + c.lift, 0};
                // The target height is measured from the craft, not from the muzzle or the lift,
                // so all shots of a volley aim at the same y, here 6.5.
                const Vec3 target{target_x, p.y + 10.5f, 0};
                const float turn =
                    e.form == Shot::Straight
                        ? 0.0f
                        : std::atan2(target.y - start.y, target.x - start.x) * 180.0f / 3.14159265f - 90.0f;
                SceneObject* shot = spawned[i].get();
                ASSERT_NE(shot, nullptr);
                auto* b = shot->get<BulletBehavior>();
                EXPECT_NEAR(b->startPosition.x, start.x, 1e-5);
                EXPECT_NEAR(b->startPosition.y, start.y, 1e-5);
                EXPECT_EQ(b->startPosition.z, 0);
                EXPECT_NEAR(b->targetPosition.x, target.x, 1e-5);
                EXPECT_NEAR(b->targetPosition.y, target.y, 1e-5);
                EXPECT_NEAR(shot->position().x, start.x, 1e-5);  // spawned where it starts
                EXPECT_NEAR(shot->position().y, start.y, 1e-5);
                EXPECT_NEAR(shot->rotation(), turn, 1e-3);
                const int kind = c.style >= 2 ? e.kind : 0;
                EXPECT_EQ(shot->get<ShotLog>()->kind, kind);
            }
            if (c.style == 1) {
                EXPECT_FLOAT_EQ(gun->fireRate, kStyle2Rates[static_cast<std::size_t>(level - 1)]);
            }
        }
    }
}

// The rate has to be worked out from the level on every volley; one that only ever shortened would
// stay at 0.045 here.
TEST_F(GunsTest, StreamRateFollowsTheLevelDownAgain) {
    craft->valuegun = 12;
    guns[1]->Shoot();
    EXPECT_FLOAT_EQ(guns[1]->fireRate, 0.045f);
    craft->valuegun = 2;  // a hit halves the level
    guns[1]->Shoot();
    EXPECT_FLOAT_EQ(guns[1]->fireRate, 0.1f);
}

TEST_F(GunsTest, ClockFiresStrictlyAfterTheIntervalOnlyWhileShownAndRunning) {
    GunShot* gun = guns[0];
    craft->valuegun = 1;
    frames(20);
    EXPECT_TRUE(spawned.empty());  // hidden guns do not fire
    gun->object().show();
    // Restarting the clock at the moment of showing keeps the 20 hidden frames from counting as
    // elapsed time.
    gun->lastShotTime = static_cast<float>(engine->time.time);
    frames(16);  // exactly 0.25 s: not yet
    EXPECT_TRUE(spawned.empty());
    frames(1);
    EXPECT_EQ(spawned.size(), 1u);
    EXPECT_FLOAT_EQ(gun->lastShotTime, static_cast<float>(engine->time.time));

    gm->gameOver = true;
    const float last = gun->lastShotTime;
    frames(40);
    EXPECT_EQ(spawned.size(), 1u);
    EXPECT_EQ(gun->lastShotTime, last);  // the clock stands still too
    gm->gameOver = false;                // a continue
    frames(1);
    EXPECT_EQ(spawned.size(), 2u);  // overdue: fires on the first frame
}

TEST_F(GunsTest, LevelsOutsideOneToTwelveFireNothingButKeepTheClock) {
    for (int level : {0, 13}) {
        SCOPED_TRACE(level);
        for (GunShot* gun : guns) {
            gun->object().show();
            craft->valuegun = level;
            clear_shots();
            gun->lastShotTime = static_cast<float>(engine->time.time);
            // 17 frames are 0.266 s, so the interval runs out on the last one and the clock
            // restarts there though nothing is fired. For style 2 this also needs fireRate to stay
            // at 0.25: at 0.1 it would restart on frames 7 and 14 instead.
            frames(17);
            EXPECT_TRUE(spawned.empty());
            EXPECT_FLOAT_EQ(gun->lastShotTime, static_cast<float>(engine->time.time));
            gun->object().hide();
        }
    }
}

TEST_F(GunsTest, ShotsFollowTheCraftAndLeaveAboveTheField) {
    // A straight shot from a craft at y -4 starts at -4 + fv, aims at 6.5 and is gone
    // once it passes 5.1, before reaching its target.
    craft->valuegun = 1;
    guns[1]->Shoot();
    ASSERT_EQ(spawned.size(), 1u);
    ObjectRef shot = spawned[0];
    auto* b = shot->get<BulletBehavior>();
    EXPECT_NEAR(b->targetPosition.y, 6.5f, 1e-5);
    // 0.125 per frame from -3.5: the shot is last seen at 5.0, and the next step, to 5.125, passes
    // 5.1. The 200 frames are only a limit for a shot that never leaves.
    b->speed = 8;
    float last_y = -100;
    for (int i = 0; i < 200 && shot; ++i) {
        // Read before the frame runs, since the reference is empty once the shot has been removed.
        last_y = shot->position().y;
        frames(1);
    }
    EXPECT_FALSE(shot);
    EXPECT_LE(last_y, BulletBehavior::kTopEdge);
    EXPECT_GT(last_y + 8 * kStep, BulletBehavior::kTopEdge);  // gone on the frame it passed
}

TEST_F(GunsTest, ShowingAGunPlaysItsStyleCue) {
    engine->scenes().load_templates();
    const Template* sound = engine->pool().find("SoundManager");
    ASSERT_NE(sound, nullptr);
    // Spawning the manager is what sets SoundManager::Sound, through which the cues are heard.
    engine->pool().spawn(*sound, {});
    ASSERT_NE(SoundManager::Sound, nullptr);
    auto* rec = headless::recorders(*engine).audio;
    const char* cues[] = {"gun_style1", "gun_style2", "gun_style3", "gun_style4"};
    for (int style = 0; style < 4; ++style) {
        // Emptied for each gun, so the list compared below holds the cue of this showing alone and
        // a second cue would fail it.
        rec->calls.clear();
        guns[style]->object().show();
        std::vector<std::string> played;
        for (auto& c : rec->calls)
            if (c.op == headless::AudioRecorder::Op::Play) played.push_back(rec->clips()[c.clip].name);
        EXPECT_EQ(played, std::vector<std::string>{cues[style]});
        guns[style]->object().hide();
    }
}

}  // namespace
}  // namespace hs

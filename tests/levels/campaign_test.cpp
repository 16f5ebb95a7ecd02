// The shipped campaign: four worlds of eight levels, each world with its own backdrop and a
// boss at its end; the bosses of the levels together fire every one of the boss patterns; the
// endless level is long, brings its bosses back, and resumes from its snapshot at a late group.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "run/game_manager_behavior.h"
#include "run/level_manager.h"
#include "enemies/boss.h"
#include "enemies/boss_patterns.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/scenes.h"
#include "platform/sprite.h"

namespace hs::driver {
namespace {

const std::string kContent = std::string(HENSTORM_SOURCE_DIR) + "/content";

// Every object of a scene, hidden ones included.
void each_object(SceneObject& o, const std::function<void(SceneObject&)>& fn) {
    // The parent comes before its children, and children come in index order; the search for the
    // first backdrop sprite relies on this. Children are fetched by index while the walk runs, so
    // fn must not add or remove any.
    fn(o);
    for (int i = 0; i < o.child_count(); ++i) each_object(*o.child(i), fn);
}

// Plain copies with no pointers into the scene, so the facts stay valid after the objects and the
// driver are gone.
struct LevelFacts {
    std::string backdrop;
    int groups = 0;
    int boss_groups = 0;
    std::set<int> patterns;
};

class Campaign : public ::testing::Test {
protected:
    // Runs once for the suite: each level scene is read as staged objects, measured and destroyed
    // without being played. A scene that fails to read ends the function at the assert, so the
    // levels after it have no facts.
    static void SetUpTestSuite() {
        register_game_types();
        std::ostringstream sink;
        DriverOptions opt;
        opt.content_dir = kContent;
        Driver driver(opt, sink);
        Scenes& scenes = driver.engine().scenes();
        for (const std::string& name : scenes.names()) {
            // rfind with position 0 matches only at the start of the name, so this skips each
            // scene whose name does not begin with "Level".
            if (name.rfind("Level", 0) != 0) continue;
            std::ifstream in(kContent + "/scenes/" + name + ".json");
            std::stringstream text;
            text << in.rdbuf();
            StagedScene s = scenes.read_text(text.str(), name);
            ASSERT_TRUE(s.ok()) << s.error;
            LevelFacts f;
            for (SceneObject* root : s.roots) {
                // Only root objects are checked by name here, and for a LevelManager below. If
                // either were moved under another object, the backdrop would stay empty or the
                // group counts would stay 0.
                if (root->name() == "Background")
                    each_object(*root, [&](SceneObject& o) {
                        if (auto* sprite = o.get<SpriteRenderer>(); sprite && f.backdrop.empty())
                            f.backdrop = sprite->sprite;  // the first layer is the world's own
                    });
                if (auto* levels = root->get<LevelManager>()) {
                    f.groups = static_cast<int>(levels->Level.size());
                    for (const ObjectRef& g : levels->Level) {
                        bool boss = false;
                        each_object(*g.get(), [&](SceneObject& o) {
                            if (o.tag() == "boss") boss = true;
                            if (auto* shot = o.get<BossShot>()) f.patterns.insert(shot->valueStypeGun);
                        });
                        // The bool adds 0 or 1, so a group holding two tagged bosses still counts
                        // as one boss group. Patterns are gathered from each BossShot in the
                        // group, whatever the tag of its object.
                        f.boss_groups += boss;
                    }
                }
            }
            facts()[name] = f;
            // Destroying the roots before the next read keeps the staged scenes from piling up in
            // the one engine.
            for (SceneObject* o : s.roots) driver.engine().destroy_now(*o);
        }
    }
    static std::map<std::string, LevelFacts>& facts() {
        static std::map<std::string, LevelFacts> f;
        return f;
    }
    // at() throws for a level that was not read, where operator[] would quietly add empty facts.
    static const LevelFacts& level(int n) { return facts().at("Level" + std::to_string(n)); }
};

TEST_F(Campaign, FourWorldsOfEightEachWithItsBackdropAndABossAtItsEnd) {
    std::set<std::string> backdrops;
    for (int w = 0; w < 4; ++w) {
        // Worlds count from 0 here and levels from 1: for w = 3 the first level is 3 * 8 + 1 = 25
        // and the last is 32.
        const std::string backdrop = level(w * 8 + 1).backdrop;
        EXPECT_FALSE(backdrop.empty());
        backdrops.insert(backdrop);
        for (int k = 1; k <= 8; ++k) EXPECT_EQ(level(w * 8 + k).backdrop, backdrop) << "Level" << w * 8 + k;
        EXPECT_GE(level(w * 8 + 8).boss_groups, 1) << "world " << w + 1;
    }
    // A set drops duplicates, so a size of 4 means no two worlds share a backdrop. The endless
    // Level40 lies outside the four worlds and must reuse the backdrop of the last one.
    EXPECT_EQ(backdrops.size(), 4u);
    EXPECT_EQ(level(40).backdrop, level(32).backdrop);
}

TEST_F(Campaign, TheShippedBossesFireEveryPattern) {
    std::set<int> used;
    for (const auto& [name, f] : facts()) used.insert(f.patterns.begin(), f.patterns.end());
    for (int p = 1; p <= 29; ++p)
        EXPECT_TRUE(used.count(p)) << "pattern " << p << " is fired by no shipped boss";
    EXPECT_FALSE(used.count(0));
    // With 1 to 29 all present, a size of 29 also rules out any value outside that range. A new
    // pattern needs both this number and the loop's bound raised.
    EXPECT_EQ(used.size(), 29u);
}

TEST_F(Campaign, TheEndlessLevelIsLongAndItsBossesRecur) {
    EXPECT_GE(level(40).groups, 50);
    EXPECT_GE(level(40).boss_groups, 6);
}

// A snapshot taken as a late group began (a plain one, a boss's, the last): the run goes on
// from that group and plays to its victory.
class EndlessResume : public ::testing::TestWithParam<int> {};

TEST_P(EndlessResume, ALateSnapshotResumesAtItsGroupAndPlaysOn) {
    // A zero-based index, as SaveWave holds it: 45 means the 46th group.
    const int saved = GetParam();
    std::ostringstream out;
    DriverOptions opt;
    opt.content_dir = kContent;
    opt.seed = 5;
    Driver driver(opt, out);
    // The snapshot is written as prefs before the load, so that it is there when the level starts.
    // The values differ from a fresh run's, which lets the checks below tell a resumed run from a
    // new one.
    Outcome r = driver.run_script(
        "pref EndLess int 1\n"
        "pref SaveScore int 64000\n"
        "pref SaveTime int 500\n"
        "pref SaveWave int " +
        std::to_string(saved) +
        "\n"
        "pref SavePower int 6\n"
        "pref SaveHealth int 1\n"
        "pref SaveRocket int 2\n"
        "pref SaveStype int 2\n"
        "pref SaveTimeSpawn float 0.6\n"
        "pref SaveMinSpeed float 3\n"
        "pref SaveMaxSpeed float 4\n"
        "load Level40\n"
        "wait 3.2\n");
    ASSERT_EQ(r.code, 0) << r.message;
    Engine& e = driver.engine();
    auto* levels = e.find("LevelManager")->get<LevelManager>();
    auto* run = e.find("GameManager")->get<GameManagerBehavior>();
    // An assert, since Level[saved] is indexed below and a shorter level would be read past its
    // end.
    ASSERT_GT(static_cast<int>(levels->Level.size()), saved);
    EXPECT_EQ(levels->level_current, saved);
    // Exactly one group may be active: the earlier ones must not come back and the later ones must
    // not start early.
    for (std::size_t k = 0; k < levels->Level.size(); ++k)
        EXPECT_EQ(levels->Level[k]->active(), static_cast<int>(k) == saved) << "group " << k + 1;
    EXPECT_EQ(run->score, 64000);
    EXPECT_EQ(run->wave, saved);
    EXPECT_EQ(run->healthPlayerEndless, 1);
    bool boss_group = false;
    each_object(*levels->Level[static_cast<std::size_t>(saved)].get(),
                [&](SceneObject& o) { boss_group = boss_group || o.tag() == "boss"; });
    // This checks both ways: a boss's group must have its boss in play, and a plain group must
    // have none.
    EXPECT_EQ(e.any_with_tag("boss"), boss_group);  // a boss's group brings its boss

    // The same driver goes on from where the first script stopped. Untouchable is switched on only
    // now, after the restored health of 1 has been checked, so that a single hit cannot end the
    // long run.
    r = driver.run_script(
        "untouchable on\n"
        "autoplay on\n"
        "until shown GameManager/Canvas/Victory 900\n");
    ASSERT_EQ(r.code, 0) << r.message << " (stopped in group " << levels->level_current + 1 << ")";
    // wave began at the saved index and must end at the number of groups, so each group from the
    // saved one on has been counted.
    EXPECT_EQ(run->wave, static_cast<int>(levels->Level.size()));
    EXPECT_GT(run->score, 64000);
}

// The names add 1 to the index, so 45 is reported as group46. The indexes are tied to the shipped
// Level40 and need another look when its groups are added, removed or reordered.
INSTANTIATE_TEST_SUITE_P(Groups, EndlessResume, ::testing::Values(45, 47, 55),
                         [](const auto& info) { return "group" + std::to_string(info.param + 1); });

}  // namespace
}  // namespace hs::driver

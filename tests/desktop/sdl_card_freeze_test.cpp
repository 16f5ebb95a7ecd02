// A card over the game freezes it as a phone's full-screen advert does: the desktop services
// wired as the SDL app wires them, a real level on a headless engine, and every step taken
// through CardFreeze as the app takes it. Linked with the desktop backend.
#include "backends/desktop/card_freeze.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backends/desktop/desktop_services.h"
#include "backends/desktop/focus_pause.h"
#include "backends/desktop/placeholder_adverts.h"
#include "backends/desktop/stand_in_host.h"
#include "driver/autoplay.h"
#include "backends/headless/headless.h"
#include "run/game_manager_behavior.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace hs::desktop {
namespace {

namespace fs = std::filesystem;

constexpr float kStep = 1.0f / 60;  // the app's fixed step
constexpr double kCardSeconds = 2.0;
const fs::path kContent = fs::path(__FILE__).parent_path().parent_path().parent_path() / "content";

// What a frame of the game could change: its clocks, the run state, and every live object
// (pool copies included), in the engine's order.
struct Snapshot {
    struct Object {
        std::string name;
        bool active;
        float x, y, z;
        bool operator==(const Object&) const = default;
    };
    double time = 0, unscaled = 0;
    uint64_t frame = 0;
    int score = 0, wave = 0, health = 0;
    bool over = false;
    std::vector<Object> objects;
    bool operator==(const Snapshot&) const = default;
};

// A level as the desktop game plays it: the stand-ins, the focus pause, the card freeze.
class Game {
public:
    Game(const fs::path& data, const char* scene, bool bot) {
        register_game_types();
        EngineConfig cfg;
        cfg.content_dir = kContent.string();
        cfg.data_dir = data.string();
        cfg.seed = 7;
        engine = headless::make_engine(cfg);
        engine->services() = std::move(*make_desktop_services(*engine, data.string(), nullptr));
        engine->scenes().load_templates();
        std::string error;
        loaded = engine->scenes().load_now(scene, &error);
        EXPECT_TRUE(loaded) << error;
        if (bot) driver::set_autoplay(*engine, true, 1);
        focus = std::make_unique<FocusPause>(*engine);
        cards = std::make_unique<CardFreeze>(*engine, *focus);
        overlay = desktop_overlay(engine->services());
    }

    // Steps as the app does; returns how many of them ran the game's frame.
    int steps(int n) {
        int ran = 0;
        for (int i = 0; i < n; ++i) ran += cards->step(kStep);
        return ran;
    }
    // Steps until `done` holds, at most `limit` steps; false if it never did.
    template <class F> bool steps_until(F done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            cards->step(kStep);
        }
        return done();
    }

    GameManagerBehavior* run() const {
        SceneObject* o = engine->find("GameManager");
        return o ? o->get<GameManagerBehavior>() : nullptr;
    }
    Button* button(const char* path) const {
        SceneObject* o = engine->find_path(path);
        return o && o->active() ? o->get<Button>() : nullptr;
    }
    bool sound_paused() const { return headless::recorders(*engine).audio->paused(); }

    Snapshot snapshot() const {
        Snapshot s;
        s.time = engine->time.time;
        s.unscaled = engine->time.unscaled_time;
        s.frame = engine->time.frame;
        if (GameManagerBehavior* r = run()) {
            s.score = r->score;
            s.wave = r->wave;
            s.health = r->health;
            s.over = r->gameOver;
        }
        engine->for_each_live([&](const SceneObject& o) {
            Vec3 p = o.position();
            s.objects.push_back({o.name(), o.active(), p.x, p.y, p.z});
        });
        return s;
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<FocusPause> focus;
    std::unique_ptr<CardFreeze> cards;
    Overlay* overlay = nullptr;
    bool loaded = false;
};

class CardFreezeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "henstorm-freeze-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// How many chickens are out (shown, in the scene).
int chickens_out(const Snapshot& s) {
    int n = 0;
    for (const Snapshot::Object& o : s.objects) n += o.active && o.name.rfind("Chicken", 0) == 0;
    return n;
}

// A full-screen card in the middle of play (the boards, for two seconds): while it is up nothing
// of the game runs, and once it goes the run carries on exactly as a run that never saw it.
TEST_F(CardFreezeTest, ACardFreezesPlayAndTheRunGoesOnAsIfItNeverCame) {
    constexpr int kBefore = 240, kAfter = 600;
    // The run without a card, for what "where it was" means.
    Snapshot expected_at_card, expected_after;
    {
        Game plain(dir / "plain", "Level1", true);
        ASSERT_TRUE(plain.loaded);
        EXPECT_EQ(plain.steps(kBefore), kBefore);
        expected_at_card = plain.snapshot();
        plain.steps(kAfter);
        expected_after = plain.snapshot();
    }
    ASSERT_GT(chickens_out(expected_at_card), 0);  // chickens fly in the moment the card comes
    ASSERT_NE(expected_after.objects, expected_at_card.objects);

    Game game(dir / "card", "Level1", true);
    ASSERT_TRUE(game.loaded);
    game.steps(kBefore);
    game.overlay->boards.show("排行榜", "", game.overlay->clock.now(), kCardSeconds);
    const Snapshot at_card = game.snapshot();
    ASSERT_EQ(at_card, expected_at_card);

    // The card's own clock runs on real time: it closes after its two seconds, not sooner.
    const int card_steps = static_cast<int>(kCardSeconds * 60);
    EXPECT_EQ(game.steps(card_steps - 1), 0);
    EXPECT_TRUE(game.cards->frozen());
    EXPECT_TRUE(game.overlay->boards.shown);
    EXPECT_NEAR(game.overlay->boards.seconds_left, kStep, 1e-4) << "counted on the host's clock";
    EXPECT_TRUE(game.sound_paused());
    EXPECT_EQ(game.snapshot(), at_card) << "no time passed, nothing moved, nothing was hit";
    EXPECT_EQ(game.steps(1), 0);
    EXPECT_FALSE(game.overlay->boards.shown);

    // The next step is the game's again, from where it stood.
    EXPECT_EQ(game.steps(1), 1);
    EXPECT_FALSE(game.cards->frozen());
    EXPECT_FALSE(game.sound_paused());
    game.steps(kAfter - 1);
    EXPECT_EQ(game.snapshot(), expected_after);
}

// With no advert network an interstitial shows nothing: the game goes on in the same step, and
// a run that asked for one matches, object for object, a run that never did.
TEST_F(CardFreezeTest, AnInterstitialRequestLeavesTheGameRunning) {
    Snapshot expected;
    {
        Game plain(dir / "plain", "Level1", true);
        ASSERT_TRUE(plain.loaded);
        plain.steps(300);
        expected = plain.snapshot();
    }
    Game game(dir / "asked", "Level1", true);
    ASSERT_TRUE(game.loaded);
    game.steps(240);
    game.engine->services().adverts->request_interstitial();
    EXPECT_FALSE(game.overlay->covering());
    EXPECT_EQ(game.steps(60), 60) << "every step is the game's";
    EXPECT_FALSE(game.cards->frozen());
    EXPECT_EQ(game.snapshot(), expected);
}

// A tap or the back key closes the card at once; what was held on the game lets go
// without a click, and no press reaches a button under the card.
TEST_F(CardFreezeTest, ATapOrTheBackKeyClosesTheCardAndReachesNothingBelow) {
    Game game(dir / "tap", "Level1", true);
    ASSERT_TRUE(game.loaded);
    game.steps(120);
    Button* pause = game.button("GameManager/Canvas/PauseButton");
    ASSERT_NE(pause, nullptr);
    int paused = 0;
    pause->add_listener([&] { ++paused; });
    for (bool by_back : {false, true}) {
        SCOPED_TRACE(by_back ? "the back key" : "a tap");
        game.overlay->boards.show("排行榜", "", game.overlay->clock.now(), kCardSeconds);
        const Snapshot at_card = game.snapshot();
        EXPECT_EQ(game.steps(10), 0);
        Input& input = game.engine->input();
        input.shortcut("pause");  // dropped under the card
        if (by_back) {
            input.back();
        } else {
            input.touch_down(0, {540, 960});
            input.touch_up(0);
        }
        EXPECT_EQ(game.steps(1), 0);
        EXPECT_FALSE(game.overlay->boards.shown);
        EXPECT_EQ(game.snapshot(), at_card);
        EXPECT_EQ(game.steps(1), 1);
        EXPECT_GT(game.engine->time.time, at_card.time);
        EXPECT_FALSE(input.back_pressed()) << "the back key went to the card, not the level";
        EXPECT_EQ(paused, 0);
        EXPECT_GT(game.engine->time.time_scale, 0);
    }
}

// The defeat's continue: its advert freezes the defeat screen for the advert's three seconds,
// then pays, and the shop comes back with the continue.
TEST_F(CardFreezeTest, TheContinueAdvertPaysAfterItsCardAndTheShopComesBack) {
    Game game(dir / "continue", "Level2", false);  // nobody flies the craft: it is hit
    ASSERT_TRUE(game.loaded);
    constexpr const char* kTakeHeath = "GameManager/Canvas/Defeat/Box/TakeHeath";
    constexpr const char* kContinue = "GameManager/Canvas/ShopReplay/UI/Continue";
    ASSERT_TRUE(game.steps_until([&] { return game.button(kTakeHeath) != nullptr; }, 200 * 60));
    game.button(kTakeHeath)->click();
    EXPECT_EQ(game.steps(1), 1);  // the host starts its advert in the game's frame
    ASSERT_TRUE(game.overlay->rewarded.shown);
    EXPECT_EQ(game.overlay->rewarded.detail, "复活");
    const Snapshot at_card = game.snapshot();

    const int advert_steps = static_cast<int>(kRewardedAdvertSeconds * 60);
    EXPECT_EQ(game.steps(advert_steps - 1), 0);
    EXPECT_TRUE(game.overlay->rewarded.shown);
    EXPECT_EQ(game.snapshot(), at_card) << "the defeat screen stood still under the advert";
    EXPECT_EQ(game.button(kContinue), nullptr);
    EXPECT_EQ(game.steps(1), 0);  // the advert ends and the host answers
    EXPECT_FALSE(game.overlay->rewarded.shown);

    EXPECT_EQ(game.steps(1), 1);  // the answer reaches the game in its next frame
    EXPECT_TRUE(game.steps_until([&] { return game.button(kContinue) != nullptr; }, 60));
    EXPECT_EQ(game.engine->find("GameManager/Canvas/Defeat"), nullptr);
    game.button(kContinue)->click();
    game.steps(2);
    EXPECT_FALSE(game.run()->gameOver);
    EXPECT_GT(game.engine->time.time_scale, 0);
}

// The sound stays paused while either the card or a lost focus holds it.
TEST_F(CardFreezeTest, TheSoundComesBackOnlyWhenNeitherTheCardNorTheFocusHoldsIt) {
    struct Case {
        const char* what;
        bool focus_lost;       // the window loses its focus under the card
        bool back_before_end;  // ... and has it again before the card goes
        bool paused_after;     // the sound once the card has gone
    };
    const Case cases[] = {
        {"the focus stays", false, false, false},
        {"the focus goes and comes back under the card", true, true, false},
        {"the focus is still away when the card goes", true, false, true},
    };
    Game game(dir / "sound", "Main", false);
    ASSERT_TRUE(game.loaded);
    game.steps(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.overlay->boards.show("排行榜", "", game.overlay->clock.now(), kCardSeconds);
        game.steps(1);
        EXPECT_TRUE(game.sound_paused());
        if (c.focus_lost) game.focus->lost();
        if (c.back_before_end) game.focus->gained();
        EXPECT_TRUE(game.sound_paused()) << "the card still holds it";
        game.steps(static_cast<int>(kCardSeconds * 60) + 1);
        EXPECT_FALSE(game.cards->frozen());
        EXPECT_EQ(game.sound_paused(), c.paused_after);
        game.focus->gained();
        EXPECT_FALSE(game.sound_paused());
    }
}

}  // namespace
}  // namespace hs::desktop

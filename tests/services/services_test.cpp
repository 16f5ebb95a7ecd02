// The leaderboard button and the advert buttons, in small scenes with the sound manager,
// headless, with recorders standing in for the services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/sound_manager.h"
#include "driver/driver.h"
#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/pool.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "platform/ui.h"
#include "services/gpps.h"
#include "services/korblo_ads.h"
#include "services/send_msg_android_util.h"
#include "services/settings.h"

namespace hs {
namespace {

namespace fs = std::filesystem;
using Call = headless::LeaderboardRecorder::Call;

// GPPS and KorbloAds get their buttons by path, so these names must match the objects under
// Canvas. Both advert components share the object Ads, and the SoundManager comes from a template,
// which has to be loaded before this scene.
constexpr const char* kMenu = R"({"objects": [
  {"template": "SoundManager"},
  {"name": "Board", "components": [{"type": "GPPS", "btn_LeaderBoard": "Canvas/LeaderBoard"}]},
  {"name": "Ads", "components": [{"type": "KorbloAds", "Btn_BonusHealth": "Canvas/BonusHealth"},
                                 {"type": "KorbloAds1"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "LeaderBoard", "components": [{"type": "UIRect", "size": [200, 200]}, {"type": "Button"}]},
    {"name": "BonusHealth", "position": [0, 400, 0],
     "components": [{"type": "UIRect", "size": [200, 200]}, {"type": "Button"}]}
  ]}
]})";

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        dir = fs::temp_directory_path() / ("henstorm-services-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        std::ofstream(dir / "scenes" / "Menu.json") << kMenu;
        // The game's map: its level buttons are the campaign.
        fs::create_symlink(fs::path(HENSTORM_SOURCE_DIR) / "content/scenes/Map_Level.json",
                           dir / "scenes" / "Map_Level.json");
        engine = headless::make_engine();
        engine->scenes().load_templates();
        engine->scenes().set_folder(dir.string());
        std::string error;
        ASSERT_TRUE(engine->scenes().load_now("Menu", &error)) << error;
        rec = headless::recorders(*engine);
        gpps = engine->find("Board")->get<GPPS>();
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(dir);
    }
    Button& button(const char* path) { return *engine->find(path)->get<Button>(); }
    std::size_t clicks_heard() const {
        std::size_t n = 0;
        for (auto& c : rec.audio->calls) n += c.op == headless::AudioRecorder::Op::OneShot;
        return n;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0f / 60);
    }

    fs::path dir;
    std::unique_ptr<Engine> engine;
    headless::Recorders rec;
    GPPS* gpps = nullptr;
};

TEST_F(ServicesTest, TotalsFollowTheLevelsWon) {
    struct Case {
        int done;
        int64_t total;
        int levels;
    };
    // Records: level n holds 1000 * n; level 1 alone for D 0, levels 1..6 for D 5.
    const Case cases[] = {
        {0, 1000, 1},  {5, 21000, 6}, {31, 528000, 32}, {40, 528000, 32},  // the campaign has 32 levels
        {-3, 1000, 1},  // a damaged count reads as none won
    };
    // The total up to level n is 1000 * n * (n + 1) / 2, so 6 levels give 21000 and 32 give
    // 528000. The level count is the stored count plus one, held between 1 and 32: 5 gives 6, 40
    // gives 32 and -3 gives 1.
    for (int level = 1; level <= 32; ++level) keys::write_high_score(engine->prefs(), level, 1000 * level);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        keys::write(engine->prefs(), keys::TotalLevelDone, c.done);
        gpps->LDConect();
        EXPECT_EQ(gpps->TotalHighScore, c.total);
        EXPECT_EQ(gpps->levels, c.levels);
    }
    EXPECT_TRUE(rec.leaderboards->calls.empty());  // LDConect neither signs in nor submits
}

TEST_F(ServicesTest, TheTotalIsSixtyFourBit) {
    keys::write(engine->prefs(), keys::TotalLevelDone, 31);
    for (int level = 1; level <= 32; ++level) keys::write_high_score(engine->prefs(), level, INT32_MAX);
    gpps->LDConect();
    // The sum is 68719476704, far beyond 32 bits. The 32 is widened first because the product
    // would otherwise overflow as an int in the test itself.
    EXPECT_EQ(gpps->TotalHighScore, int64_t(32) * INT32_MAX);
}

// The four boards a press submits, then the boards screen.
void expect_submitted_and_shown(const std::vector<Call>& calls, long total, long levels, long wave, long score) {
    ASSERT_EQ(calls.size(), 5u);
    const std::pair<std::string_view, long> submitted[] = {
        {settings::LeaderboardLevelScore, total},
        {settings::LeaderboardLevels, levels},
        {settings::LeaderboardEndlessWave, wave},
        {settings::LeaderboardEndlessScore, score},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].what, "submit");
        EXPECT_EQ(calls[i].board, submitted[i].first);
        EXPECT_EQ(calls[i].score, submitted[i].second);
    }
    EXPECT_EQ(calls[4].what, "show_boards");
}

// One press is enough: signed out, it signs in and, once that succeeds, submits and opens the
// boards; signed in, it submits and opens them at once.
TEST_F(ServicesTest, APressSignsInWhenNeededAndOpensTheBoards) {
    keys::write(engine->prefs(), keys::TotalLevelDone, 0);
    keys::write_high_score(engine->prefs(), 1, 1200);
    keys::write(engine->prefs(), keys::HighScoreEL, 0);
    keys::write(engine->prefs(), keys::EndLessHighScore, 14);
    button("Canvas/LeaderBoard").click();
    auto& calls = rec.leaderboards->calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].what, "sign_in");
    EXPECT_EQ(gpps->TotalHighScore, 1200);
    EXPECT_EQ(gpps->levels, 1);
    calls.erase(calls.begin());
    expect_submitted_and_shown(calls, 1200, 1, 14, 0);  // endless values as stored, also 0

    // Signed in now: the next press submits and opens without signing in again.
    calls.clear();
    button("Canvas/LeaderBoard").click();
    expect_submitted_and_shown(calls, 1200, 1, 14, 0);
    EXPECT_EQ(clicks_heard(), 2u);  // each press clicks
}

// A sign-in that answers later opens the boards when it succeeds, within the wait; one that
// fails, or succeeds only after the wait, opens nothing.
TEST_F(ServicesTest, ASignInThatAnswersLaterOpensTheBoardsOnlyIfItSucceedsInTime) {
    struct Case {
        const char* what;
        double succeeds_after;  // seconds after the press; < 0: never
        bool opened;
    } cases[] = {
        {"a second later", 1, true},
        {"just before the wait is over", GPPS::kSignInWaitSeconds - 0.5, true},
        {"after the wait", GPPS::kSignInWaitSeconds + 1, false},
        {"never (refused)", -1, false},
    };
    auto& calls = rec.leaderboards->calls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.leaderboards->connected = false;
        rec.leaderboards->sign_in_succeeds = false;  // the answer comes later, if at all
        calls.clear();
        button("Canvas/LeaderBoard").click();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].what, "sign_in");
        const int last = static_cast<int>((GPPS::kSignInWaitSeconds + 3) * 60);
        for (int f = 0; f < last; ++f) {
            if (c.succeeds_after >= 0 && f == static_cast<int>(c.succeeds_after * 60))
                rec.leaderboards->connected = true;
            frames(1);
        }
        EXPECT_EQ(calls.size(), c.opened ? 6u : 1u);
        if (c.opened) {
            EXPECT_EQ(calls.back().what, "show_boards");
        }
    }
}

TEST_F(ServicesTest, WithoutALeaderboardServiceAPressOnlyCounts) {
    // Leaves the engine without this service, so the press must cope with its absence. The
    // recorder goes with it, which is why the test looks at gpps alone afterwards.
    engine->services().leaderboards.reset();
    keys::write_high_score(engine->prefs(), 1, 700);
    button("Canvas/LeaderBoard").click();
    // TotalLevelDone was not written and reads as 0, so level 1's record of 700 is the whole
    // total.
    EXPECT_EQ(gpps->TotalHighScore, 700);
}

TEST_F(ServicesTest, TheBonusHealthButtonOnlyClicks) {
    button("Canvas/BonusHealth").click();
    EXPECT_EQ(clicks_heard(), 1u);
    // No gold, host message, advert or frozen time may follow from this button; its click sound is
    // the whole effect.
    EXPECT_EQ(keys::read(engine->prefs(), keys::GOLD), 0);
    EXPECT_TRUE(rec.host->messages.empty());
    EXPECT_TRUE(rec.adverts->calls.empty());
    EXPECT_EQ(engine->time.time_scale, 1.0f);
}

TEST_F(ServicesTest, WaitForAdFreezesForAFrameAndOnlyTheSecondRestores) {
    auto* ads = engine->find("Ads")->get<KorbloAds>();
    auto* ads1 = engine->find("Ads")->get<KorbloAds1>();
    EXPECT_EQ(KorbloAds1::instance, ads1);

    engine->time.time_scale = 0.5f;
    // Making the task runs none of its body. start_sequence runs it at once up to its first wait,
    // so the scale is already 0 before the next frame.
    Task t = ads1->WaitForAd();
    EXPECT_EQ(engine->time.time_scale, 0.5f);  // made, not started
    ads1->start_sequence(std::move(t));
    EXPECT_EQ(engine->time.time_scale, 0.0f);
    // The task resumes although the time scale is 0, so its wait cannot depend on scaled game
    // time. It then puts back the 0.5 it found, not a fixed 1.
    frames(2);
    EXPECT_EQ(engine->time.time_scale, 0.5f);

    // The scale is 0.5 again at this point, so the 0 read after two frames comes from this
    // component, which freezes time and does not restore it.
    ads->start_sequence(ads->WaitForAd());
    frames(2);
    EXPECT_EQ(engine->time.time_scale, 0.0f);
}

// The Space key pays the host's custom reward of 100, once per press.
TEST_F(ServicesTest, SpacePaysTheCustomRewardOfAHundred) {
    // Static so that the handler can reach it without capturing anything. The separate assignment
    // resets it when the test is repeated in one process, where the initialiser runs just once.
    static int paid = 0;
    paid = 0;
    SendMsgAndroidUtil& bridge = SendMsgAndroidUtil::get(*engine);
    // The handler ignores its target and just adds up the amounts, so a null GPPS pointer is
    // enough here.
    bridge.AddCustomAdReward(
        CustomRewardAction::on(static_cast<GPPS*>(nullptr), [](Engine&, GPPS*, int n) { paid += n; }));
    // The key is not released, so it stays down for all three frames. A total of 100 and not 300
    // shows that holding it pays once.
    engine->input().key_down(Input::Key::Space);
    frames(3);
    EXPECT_EQ(paid, 100);
}

// The driver delivers the host's answers to "Util" and presses the Space key; the menu's run
// state made the bridge by reporting "KorbloLogo".
TEST_F(ServicesTest, TheDriverDeliversHostAnswers) {
    std::ofstream(dir / "scenes" / "Host.json")
        << R"({"objects": [{"name": "GameManager", "components": [{"type": "GameManagerBehavior"}]}]})";
    std::ostringstream out;
    driver::DriverOptions opt;
    opt.content_dir = dir.string();
    driver::Driver driver(opt, out);
    driver::Outcome r = driver.run_script(
        "load Host\n"
        "frames 1\n"
        "host CustomReward m500\n"
        "frames 1\n"
        "get Util.SendMsgAndroidUtil.lastLog\n"
        "set Util.SendMsgAndroidUtil.lastLog none\n"
        "key space\n"
        "frames 1\n"
        "get Util.SendMsgAndroidUtil.lastLog\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.message;
    std::istringstream lines(out.str());
    std::string custom, space, dump;
    std::getline(lines, custom);
    std::getline(lines, space);
    std::getline(lines, dump);
    EXPECT_EQ(custom, "\"<color=yellow>没有注册Action!</color>\"");
    EXPECT_EQ(space, custom);
    json sent = json::parse(dump)["recorders"]["host"];
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0]["message"], "OpenKorbloLogo");
}

}  // namespace
}  // namespace hs

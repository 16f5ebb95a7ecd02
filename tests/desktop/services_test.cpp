// The desktop stand-ins for the phone's services. Built two ways: in henstorm_tests, the
// parts that need neither SDL nor curl (local leaderboards, the stand-in host's simulated
// adverts, the placeholders and logs, screenshot names, download rules); with
// HENSTORM_DESKTOP_SERVICES in an executable linked with the desktop backend, curl against a
// loopback server and the whole set as make_desktop_services wires it.
#include "platform/services.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/ui.h"

#ifndef HENSTORM_DESKTOP_SERVICES
#include "backends/desktop/analytics_log.h"
#include "backends/desktop/focus_pause.h"
#include "backends/desktop/local_leaderboards.h"
#include "backends/desktop/placeholder_adverts.h"
#include "backends/desktop/screenshot_share.h"
#include "backends/desktop/stand_in_host.h"
#include "backends/desktop/web_request.h"
#else
#include <SDL.h>

#include <chrono>

#include "../support/loopback_server.h"
#include <thread>

#include "backends/desktop/curl_library.h"
#include "backends/desktop/curl_web.h"
#include "backends/desktop/desktop_services.h"
#include "backends/desktop/sdl_device.h"

#include <fcntl.h>
#include <unistd.h>
#endif

namespace hs::desktop {
namespace {

namespace fs = std::filesystem;

constexpr float kStep = 1.0f / 16;  // exact in binary: 3 s is 48 frames

[[maybe_unused]] std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> read_lines(const fs::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fresh data folder, every log line the test makes, and the game's own texts for the cards.
class DesktopTest : public ::testing::Test {
protected:
    DesktopTest() { texts.load(std::string(HENSTORM_CONTENT_DIR) + "/strings"); }
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "henstorm-desktop-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
        set_log_sink([this](LogLevel level, const std::string& line) { logged.push_back({level, line}); });
    }
    void TearDown() override {
        set_log_sink(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int errors_mentioning(const std::string& text) const {
        int n = 0;
        for (auto& [level, line] : logged)
            n += level == LogLevel::Error && line.find(text) != std::string::npos;
        return n;
    }

    fs::path dir;
    std::vector<std::pair<LogLevel, std::string>> logged;
    TextTable texts;
};

// Receives the host's answers, as the game's bridge on "Util" does.
struct RewardProbe : Component {
    struct Answer {
        std::string text;
        double at = 0;  // unscaled time of the delivery
    };
    std::vector<Answer> answers;
    void GetAndroidMsg(std::string text) {
        answers.push_back({std::move(text), engine().time.unscaled_time});
    }
    static void reflect(TypeBuilder<RewardProbe>& t) {
        t.operation("GetAndroidMsg", &RewardProbe::GetAndroidMsg);
    }
};

#ifndef HENSTORM_DESKTOP_SERVICES

// --- Local leaderboards.

class BoardsTest : public DesktopTest {
protected:
    std::unique_ptr<LocalLeaderboards> open() {
        return std::make_unique<LocalLeaderboards>(overlay, (dir / "leaderboards.json").string(),
                                                   (dir / "services.log").string());
    }
    Clock clock;
    std::shared_ptr<Overlay> overlay = std::make_shared<Overlay>(clock, &texts);
};

TEST_F(BoardsTest, KeepsTheBestScorePerBoardAcrossRuns) {
    {
        auto boards = open();
        EXPECT_FALSE(boards->signed_in());
        boards->sign_in();
        EXPECT_TRUE(boards->signed_in());
        boards->submit("board-score", 1200);
        boards->submit("board-score", 1500);
        boards->submit("board-score", 900);  // lower: kept out
        boards->submit("board-levels", 6);
        boards->submit("board-levels", 6);
        boards->submit("board-wave", 0);  // a first score of 0 is a score
    }
    auto again = open();
    EXPECT_FALSE(again->signed_in());  // every run signs in anew
    EXPECT_EQ(again->best("board-score"), 1500);
    EXPECT_EQ(again->best("board-levels"), 6);
    EXPECT_EQ(again->best("board-wave"), 0);
    EXPECT_EQ(again->best("board-other"), std::nullopt);
    nlohmann::json j = nlohmann::json::parse(read_file(dir / "leaderboards.json"));
    EXPECT_EQ(j,
              (nlohmann::json{{"boards", {{"board-levels", 6}, {"board-score", 1500}, {"board-wave", 0}}}}));
    EXPECT_FALSE(fs::exists(dir / "leaderboards.json.tmp"));
    EXPECT_EQ(errors_mentioning("leaderboards"), 0);
}

TEST_F(BoardsTest, SignedOutSubmitsNothingAndShowsNothing) {
    auto boards = open();
    boards->submit("board-score", 1200);
    boards->show_boards();
    EXPECT_TRUE(boards->boards().empty());
    EXPECT_FALSE(fs::exists(dir / "leaderboards.json"));
    EXPECT_FALSE(overlay->boards.shown);
    EXPECT_EQ(errors_mentioning("not signed in"), 1);
    boards->sign_in();
    boards->submit("", 5);  // no board id
    EXPECT_TRUE(boards->boards().empty());
}

TEST_F(BoardsTest, ADamagedFileIsSetAsideAndTheBoardsStartFresh) {
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"not JSON", "{ \"boards\": {\"a\": 12"},
        {"empty", ""},
        {"a list", "[1, 2, 3]"},
        {"no boards", "{\"scores\": {\"a\": 1}}"},
        {"boards not an object", "{\"boards\": [1]}"},
        {"a score in quotes", "{\"boards\": {\"a\": 10, \"b\": \"12\"}}"},
        {"a fractional score", "{\"boards\": {\"a\": 1.5}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "leaderboards.json.damaged");
        std::ofstream(dir / "leaderboards.json", std::ios::binary | std::ios::trunc) << c.text;
        logged.clear();
        auto boards = open();
        EXPECT_TRUE(boards->boards().empty());
        EXPECT_EQ(errors_mentioning("damaged"), 1);
        EXPECT_EQ(read_file(dir / "leaderboards.json.damaged"), c.text);
        boards->sign_in();
        boards->submit("a", 7);
        EXPECT_EQ(open()->best("a"), 7);  // a fresh, good file
    }
}

TEST_F(BoardsTest, ShowBoardsListsEveryBoardForAWhile) {
    auto boards = open();
    boards->sign_in();
    boards->show_boards();
    EXPECT_EQ(overlay->board_lines, (std::vector<std::string>{"暂无成绩"}));
    EXPECT_EQ(overlay->boards.title, "排行榜");
    texts.set_language(Language::English);
    boards->show_boards();
    EXPECT_EQ(overlay->board_lines, (std::vector<std::string>{"No scores yet"}))
        << "in the language of the moment";
    EXPECT_EQ(overlay->boards.title, "Leaderboards");
    texts.set_language(Language::Chinese);
    boards->submit("levels", 6);
    boards->submit("endless-score", 84000);
    clock.unscaled_time = 10;
    boards->show_boards();
    EXPECT_TRUE(overlay->boards.shown);
    EXPECT_EQ(overlay->board_lines, (std::vector<std::string>{"endless-score   84000", "levels   6"}));
    overlay->update(10 + kBoardsSeconds - 0.5);
    EXPECT_TRUE(overlay->boards.shown);
    EXPECT_DOUBLE_EQ(overlay->boards.seconds_left, 0.5);
    overlay->update(10 + kBoardsSeconds);
    EXPECT_FALSE(overlay->boards.shown);
}

// The game's four boards are listed by title from the start, in the language of the moment; a
// board it does not name still shows under its id.
TEST_F(BoardsTest, NamedBoardsAreListedBeforeTheirFirstScore) {
    auto boards = open();
    boards->name_boards({{"lvl", "boards.level_score"}, {"wave", "boards.endless_wave"}});
    boards->sign_in();
    boards->submit("wave", 12);
    boards->submit("other", 3);
    boards->show_boards();
    EXPECT_EQ(overlay->board_lines, (std::vector<std::string>{"关卡分数   -", "无尽波次   12", "other   3"}));
    texts.set_language(Language::English);
    boards->show_boards();
    EXPECT_EQ(overlay->board_lines,
              (std::vector<std::string>{"Level Score   -", "Endless Wave   12", "other   3"}));
}

// --- The stand-in host: rewarded requests answered after a simulated advert.

class HostTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        register_type<RewardProbe>("DesktopRewardProbe");
        EngineConfig cfg;
        cfg.content_dir = dir.string();
        engine = headless::make_engine(cfg);
        probe = engine->create("Util").add<RewardProbe>();
        overlay = std::make_shared<Overlay>(engine->time, &texts);
        host = std::make_unique<StandInHost>(*engine, overlay, (dir / "host.log").string());
        logged.clear();  // what the tests' own steps log, not the engine's start
    }
    void TearDown() override {
        host.reset();
        engine.reset();
        DesktopTest::TearDown();
    }
    // Frames as the desktop runs them: the engine's frame, then the host's tick.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->frame(kStep);
            host->tick(engine->time.unscaled_time);
        }
    }
    void send(const char* message) {
        host->invoke("com.android.boot.faker.AndroidHelper", "invoke", message);
    }
    std::vector<std::string> answers() const {
        std::vector<std::string> v;
        for (auto& a : probe->answers) v.push_back(a.text);
        return v;
    }

    std::unique_ptr<Engine> engine;
    RewardProbe* probe = nullptr;
    std::shared_ptr<Overlay> overlay;
    std::unique_ptr<StandInHost> host;
};

TEST_F(HostTest, ARewardedRequestIsPaidWithItsOwnTextAfterTheAdvert) {
    frames(1);
    send("RewardBackAddCoinBg");
    frames(1);
    const double started = engine->time.unscaled_time;
    ASSERT_TRUE(overlay->rewarded.shown);
    EXPECT_EQ(overlay->rewarded.detail, "免费金币");
    EXPECT_DOUBLE_EQ(overlay->rewarded.seconds_left, kRewardedAdvertSeconds);

    frames(47);  // one frame short of the advert's end
    EXPECT_TRUE(answers().empty());
    EXPECT_TRUE(overlay->rewarded.shown);
    EXPECT_DOUBLE_EQ(overlay->rewarded.seconds_left, kStep);
    EXPECT_GT(overlay->rewarded.progress(), 0.9);

    frames(1);  // the advert ends; the answer goes out through the engine's message facility
    EXPECT_FALSE(overlay->rewarded.shown);
    EXPECT_TRUE(answers().empty());
    frames(1);  // and is delivered in the next frame
    ASSERT_EQ(answers(), (std::vector<std::string>{"RewardBackAddCoinBg"}));
    EXPECT_DOUBLE_EQ(probe->answers[0].at, started + kRewardedAdvertSeconds + kStep);
    frames(100);
    EXPECT_EQ(answers().size(), 1u);  // paid once

    auto lines = read_lines(dir / "host.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("com.android.boot.faker.AndroidHelper.invoke(\"RewardBackAddCoinBg\")"),
              std::string::npos);
    EXPECT_NE(lines[2].find("Util.GetAndroidMsg(\"RewardBackAddCoinBg\")"), std::string::npos);
}

TEST_F(HostTest, AdvertsPlayOneAtATimeAndAKindWaitingIsNotPlayedTwice) {
    send("RewardBackAddCoinBg");
    send("RewardWatchAds");
    frames(1);
    send("RewardBackAddCoinBg");  // pressed again while its advert plays
    frames(1);
    EXPECT_EQ(overlay->rewarded.detail, "免费金币");
    EXPECT_EQ(overlay->rewarded_queued, 1);
    frames(48);
    EXPECT_EQ(answers(), (std::vector<std::string>{"RewardBackAddCoinBg"}));
    EXPECT_TRUE(overlay->rewarded.shown);  // the next one at once
    EXPECT_EQ(overlay->rewarded.detail, "解锁无尽模式");
    EXPECT_EQ(overlay->rewarded_queued, 0);
    frames(49);
    EXPECT_EQ(answers(), (std::vector<std::string>{"RewardBackAddCoinBg", "RewardWatchAds"}));
    EXPECT_FALSE(host->advert_playing());

    // Once paid, the same kind may be asked for and paid again.
    send("RewardBackAddCoinBg");
    frames(50);
    EXPECT_EQ(answers().size(), 3u);
}

// The card tells the player, in the language chosen when it comes up, what the advert pays
// for; the kind the game asked for is only in the log.
TEST_F(HostTest, TheAdvertCardSaysWhatTheRewardIsFor) {
    struct Case {
        const char* kind;
        Language language;
        const char* title;
        const char* caption;
    };
    for (const Case& c : {Case{"BackAddCoinBg", Language::Chinese, "激励广告", "免费金币"},
                          Case{"WatchAds", Language::Chinese, "激励广告", "解锁无尽模式"},
                          Case{"TakeHeath", Language::English, "Rewarded Ad", "Revive"},
                          Case{"SomethingNew", Language::Chinese, "激励广告", "领取奖励"},
                          Case{"SomethingNew", Language::English, "Rewarded Ad", "Claim a reward"}}) {
        SCOPED_TRACE(c.kind);
        texts.set_language(c.language);
        send((std::string("Reward") + c.kind).c_str());
        frames(1);
        ASSERT_TRUE(overlay->rewarded.shown);
        EXPECT_EQ(overlay->rewarded.title, c.title);
        EXPECT_EQ(overlay->rewarded.detail, c.caption);
        auto lines = read_lines(dir / "host.log");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(std::string("\"Reward") + c.kind + "\" playing"), std::string::npos)
            << lines.back();
        frames(static_cast<int>(kRewardedAdvertSeconds / kStep) + 1);  // paid: the card goes
        EXPECT_FALSE(overlay->rewarded.shown);
    }
    EXPECT_EQ(answers().size(), 5u);
}

TEST_F(HostTest, OtherMessagesAreLoggedAndNeverAnswered) {
    const char* messages[] = {"OpenKorbloLogo", "OpenOnClick_Start",
                              "Reward",         "Please use \"CustomReward\" to add custom rewards.",
                              "ClickReward",    ""};
    for (const char* m : messages) send(m);
    frames(100);
    EXPECT_TRUE(answers().empty());
    EXPECT_FALSE(overlay->rewarded.shown);
    auto lines = read_lines(dir / "host.log");
    ASSERT_EQ(lines.size(), std::size(messages));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find("(\"" + std::string(messages[i]) + "\")"), std::string::npos) << lines[i];
    // The bridge's traffic is per-event detail: the file keeps it, the game's log only with --verbose.
    ASSERT_FALSE(logged.empty());
    for (auto& [level, line] : logged) EXPECT_EQ(level, LogLevel::Debug) << line;
}

// --- Placeholders and logs.

// No advert network on the desktop: an interstitial is asked for and logged, and nothing
// covers the game; the banner is only logged.
TEST_F(DesktopTest, InterstitialsAndTheBannerAreOnlyLogged) {
    auto overlay = std::make_shared<Overlay>();
    PlaceholderAdverts adverts((dir / "services.log").string());
    adverts.request_interstitial();
    adverts.request_interstitial();
    EXPECT_EQ(adverts.interstitials(), 2);
    EXPECT_FALSE(overlay->covering());
    EXPECT_FALSE(adverts.shows_banners());
    adverts.show_banner();
    adverts.hide_banner();
    auto lines = read_lines(dir / "services.log");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("interstitial advert #1: no advert network, none shown"), std::string::npos);
    EXPECT_NE(lines[1].find("interstitial advert #2"), std::string::npos);
    EXPECT_NE(lines[2].find("show banner (no banner service here: none shown)"), std::string::npos);
    EXPECT_NE(lines[3].find("hide banner"), std::string::npos);
}

// --- The full-screen cards take the engine's input.

// A menu button under the cards, and the overlay as the engine's input cover.
class ModalCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_ui_types();
        engine = headless::make_engine();
        engine->input().set_cover(overlay);
        SceneObject& canvas = engine->create("Canvas");
        canvas.add<Canvas>();
        SceneObject& o = engine->create("Start", &canvas);
        o.add<UIRect>()->size = {400, 160};
        Button& b = *o.add<Button>();
        b.shortcut = "pause";
        b.add_listener([this] { ++clicks; });
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    void tap() {
        engine->input().touch_down(0, canvas_to_screen({0, 0}));
        engine->input().touch_up(0);
        frames(1);
    }
    double now() const { return engine->time.unscaled_time; }

    std::unique_ptr<Engine> engine;
    std::shared_ptr<Overlay> overlay = std::make_shared<Overlay>();
    int clicks = 0;
};

TEST_F(ModalCardTest, ATapUnderACardNeverPressesTheButtonBelow) {
    tap();
    ASSERT_EQ(clicks, 1);  // with no card up the button works

    // The boards: the tap only closes the card; the next one presses.
    overlay->boards.show("卡片", "", now(), 5);
    tap();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(overlay->boards.shown);
    tap();
    EXPECT_EQ(clicks, 2);
    clicks = 1;

    // The rewarded advert cannot be tapped away; it covers until its time is over.
    overlay->rewarded.show("激励广告", "WatchAds", now(), 1);
    for (int i = 0; i < 3; ++i) tap();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(overlay->rewarded.shown);
    overlay->update(now() + 1);
    tap();
    EXPECT_EQ(clicks, 2);

    // A notice leaves the game playable.
    overlay->notice.show("截图已保存", "x.png", now(), 4);
    tap();
    EXPECT_EQ(clicks, 3);
}

TEST_F(ModalCardTest, KeysAndTheBackKeyDoNotReachTheGameUnderACard) {
    Input& input = engine->input();
    overlay->rewarded.show("激励广告", "WatchAds", now(), 10);
    overlay->boards.show("排行榜", "", now(), 10);
    input.back();
    input.submit();
    input.shortcut("pause");
    input.key_down(Input::Key::Space);
    frames(1);
    EXPECT_TRUE(input.covered());
    EXPECT_FALSE(input.back_pressed());
    EXPECT_FALSE(input.key_pressed(Input::Key::Space));
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(overlay->boards.shown);  // under the advert, the back key closes nothing

    // Once the advert is over, the back key closes the boards, and only the boards.
    overlay->rewarded.hide();
    input.back();
    frames(1);
    EXPECT_FALSE(overlay->boards.shown);
    EXPECT_FALSE(input.back_pressed());
    input.back();
    input.shortcut("pause");
    frames(1);
    EXPECT_FALSE(input.covered());
    EXPECT_TRUE(input.back_pressed());
    EXPECT_EQ(clicks, 1);
}

TEST_F(ModalCardTest, APressHeldWhenACardComesUpEndsWithoutAClick) {
    Input& input = engine->input();
    input.touch_down(0, canvas_to_screen({0, 0}));
    frames(1);
    overlay->boards.show("排行榜", "", now(), 0.5);
    frames(1);
    EXPECT_FALSE(input.any_touch_down());
    overlay->update(now() + 1);  // the card times out while the finger is still down
    ASSERT_FALSE(overlay->boards.shown);
    frames(1);
    input.touch_up(0);
    frames(1);
    EXPECT_EQ(clicks, 0);

    // A cover that is gone covers nothing.
    overlay->boards.show("排行榜", "", now(), 10);
    overlay.reset();
    tap();
    EXPECT_EQ(clicks, 1);
}

// The window losing and regaining its focus, with and without a card over the game. The
// fixture's button is the scene's pause button; here it pauses as the level's does.
TEST_F(ModalCardTest, LosingTheFocusNeverPressesThePauseButtonUnderACard) {
    struct Case {
        const char* what;
        float scale;        // the game's time scale before
        bool card_at_loss;  // a card up when the focus goes
        bool card_at_gain;  // ... and still up when it is back
        int clicks_away;    // the pause button's presses while away
        int clicks_back;    // ... and once back
        float scale_back;
    };
    const Case cases[] = {
        {"playing: the pause panel at once", 1, false, false, 1, 1, 0},
        {"playing under a card: frozen, the pause panel once it is gone", 1, true, false, 0, 1, 0},
        {"playing under a card still up: frozen, then as it was", 1, true, true, 0, 0, 1},
        {"paused already, the advert on the pause panel", 0, true, false, 0, 0, 0},
        {"paused already", 0, false, false, 0, 0, 0},
    };
    Button* pause = engine->find("Canvas/Start")->get<Button>();
    pause->add_listener([this] { engine->time.time_scale = 0; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicks = 0;
        engine->time.time_scale = c.scale;
        if (c.card_at_loss) overlay->rewarded.show("激励广告", "免费金币", now(), 10);
        frames(1);
        FocusPause focus(*engine);
        focus.lost();
        EXPECT_EQ(clicks, c.clicks_away);
        EXPECT_EQ(engine->time.time_scale, 0);
        if (!c.card_at_gain) overlay->rewarded.hide();  // the advert paid while away
        focus.gained();
        EXPECT_EQ(clicks, c.clicks_back);
        EXPECT_EQ(engine->time.time_scale, c.scale_back);
        overlay->rewarded.hide();
    }

    // Without a pause button (a menu) the game freezes and goes on when the focus is back.
    pause->object().hide();
    engine->time.time_scale = 1;
    FocusPause focus(*engine);
    focus.lost();
    EXPECT_EQ(engine->time.time_scale, 0);
    focus.gained();
    EXPECT_EQ(engine->time.time_scale, 1);
}

TEST_F(DesktopTest, ScreenViewsAreAppendedWithTheirDateAndTime) {
    {
        AnalyticsLog analytics((dir / "analytics.log").string());
        analytics.screen_view("Level Map");
    }
    AnalyticsLog analytics((dir / "analytics.log").string());  // a later run appends
    analytics.screen_view("Play EndLess mode ");
    auto lines = read_lines(dir / "analytics.log");
    ASSERT_EQ(lines.size(), 2u);
    // "2024-05-01 12:00:00.123", a tab, the name exactly as given.
    for (auto& line : lines) {
        ASSERT_EQ(line.find('\t'), 23u) << line;
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[10], ' ');
        EXPECT_EQ(line[13], ':');
        EXPECT_EQ(line[19], '.');
    }
    EXPECT_EQ(lines[0].substr(24), "Level Map");
    EXPECT_EQ(lines[1].substr(24), "Play EndLess mode ");
}

// --- Screenshots.

// The game saves its capture in the data folder and hands that file over: sharing keeps it
// there (no second copy anywhere), writes the message beside it and shows the saved path.
TEST_F(DesktopTest, SharingHandsOverTheSavedPictureWithoutCopyingIt) {
    Clock clock;
    auto overlay = std::make_shared<Overlay>(clock, &texts);
    ScreenshotShare share(overlay, (dir / "services.log").string());
    const uint8_t rgb[3] = {200, 40, 40};
    std::vector<uint8_t> png = headless::encode_png(4, 2, rgb);
    fs::path shot = dir / "2024-05-01-123456.png";
    std::ofstream(shot, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    const std::string picture = read_file(shot);

    ASSERT_TRUE(share.share_image(shot.string(), "Awesome!\nDownload Henstorm"));
    EXPECT_EQ(share.last_shared(), shot.string());
    EXPECT_EQ(read_file(shot), picture);
    EXPECT_EQ(read_file(dir / "2024-05-01-123456.txt"), "Awesome!\nDownload Henstorm\n");
    int pictures = 0;
    for (auto& entry : fs::recursive_directory_iterator(dir)) pictures += entry.path().extension() == ".png";
    EXPECT_EQ(pictures, 1);
    EXPECT_FALSE(fs::exists(dir / "screenshots"));
    EXPECT_TRUE(overlay->notice.shown);
    EXPECT_EQ(overlay->notice.title, "截图已保存");
    EXPECT_EQ(overlay->notice.detail, shot.string());
    // One line in the game's log (a debug one) and in services.log, the message's break written as \n.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, LogLevel::Debug);
    EXPECT_NE(logged[0].second.find("Awesome!\\nDownload Henstorm"), std::string::npos) << logged[0].second;
    auto share_lines = read_lines(dir / "services.log");
    ASSERT_EQ(share_lines.size(), 1u);
    EXPECT_NE(share_lines[0].find("Awesome!\\nDownload Henstorm"), std::string::npos);

    // A missing picture (or a folder in its place) fails, says so in the language of the moment,
    // and shares nothing.
    for (fs::path bad : {dir / "none.png", dir}) {
        EXPECT_FALSE(share.share_image(bad.string(), "x")) << bad;
        EXPECT_EQ(overlay->notice.title, "分享失败");
        EXPECT_EQ(overlay->notice.detail, "找不到截图：" + bad.string());
        EXPECT_EQ(share.last_shared(), shot.string());
    }
    texts.set_language(Language::English);
    EXPECT_FALSE(share.share_image((dir / "none.png").string(), "x"));
    EXPECT_EQ(overlay->notice.title, "Sharing failed");
    EXPECT_EQ(overlay->notice.detail, "Screenshot not found: " + (dir / "none.png").string());
    EXPECT_EQ(errors_mentioning("none.png"), 2);
    EXPECT_FALSE(fs::exists(dir / "none.txt"));
}

// --- Download rules.

TEST(WebRequest, OnlyHttpAddressesWithSaneLimitsMayStart) {
    struct Case {
        const char* url;
        std::size_t max_bytes;
        double timeout;
        const char* problem;  // a word of the reason, or nullptr when it may start
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"http://127.0.0.1:8080/adgame.txt", 4096, 15, nullptr},
        {"https://example.com", 1, 0.001, nullptr},
        {"HTTPS://Example.com/icon.png", 4u << 20, 1e9, nullptr},
        {"ftp://example.com/adgame.txt", 4096, 15, "http"},
        {"file:///etc/passwd", 4096, 15, "http"},
        {"javascript:alert(1)", 4096, 15, "http"},
        {"http://", 4096, 15, "http"},
        {" http://example.com", 4096, 15, "http"},
        {"http://example.com/a b", 4096, 15, "http"},
        {"", 4096, 15, "http"},
        {"http://example.com", 0, 15, "size"},
        {"http://example.com", 4096, 0, "time"},
        {"http://example.com", 4096, -1, "time"},
        {"http://example.com", 4096, nan, "time"},
        {"http://example.com", 4096, inf, "time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string problem = web_request_problem(c.url, WebLimits{c.max_bytes, c.timeout});
        if (!c.problem)
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

TEST(WebRequest, TheTimeLimitNeverBecomesCurlsNoLimit) {
    EXPECT_EQ(web_timeout_ms(0.0004), 1);
    EXPECT_EQ(web_timeout_ms(0.0015), 2);
    EXPECT_EQ(web_timeout_ms(15), 15000);
    EXPECT_EQ(web_timeout_ms(1e12), static_cast<long>(kLongestWebTimeout * 1000));
}

TEST(WebRequest, TheBodyStopsAtTheSizeLimit) {
    WebBody text(WebKind::Text, 10);
    EXPECT_TRUE(text.append("hello", 5));
    EXPECT_TRUE(text.append("world", 5));  // exactly at the limit
    EXPECT_FALSE(text.over_limit());
    EXPECT_FALSE(text.append("!", 1));
    EXPECT_TRUE(text.over_limit());
    WebResult r;
    text.take_into(r);
    EXPECT_EQ(r.text, "helloworld");

    WebBody image(WebKind::Image, 4);
    const char bytes[] = {'\x89', 'P', '\0', 'G'};
    EXPECT_TRUE(image.append(bytes, 4));
    EXPECT_FALSE(image.append(bytes, 1));
    image.take_into(r);
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{0x89, 'P', 0, 'G'}));
}

#else  // HENSTORM_DESKTOP_SERVICES

// --- curl against a loopback server, single-threaded: the test steps the server and the
// downloads in turns, so nothing runs behind its back.

class CurlWebTest : public DesktopTest {
protected:
    // Steps the server and the downloads until none is pending (at most 10 s, a guard).
    void run() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (web.pending() > 0 && std::chrono::steady_clock::now() < until) {
            server.step();
            web.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void SetUp() override {
        DesktopTest::SetUp();
        auto& a = server.answers;
        a["/adgame.txt"] = LoopbackServer::ok(R"({"amount": {"number": 1}})");
        a["/icon.png"] = LoopbackServer::ok(std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
        a["/big"] = LoopbackServer::ok(std::string(10000, 'x'));
        a["/moved"] = LoopbackServer::reply("302 Found", "", "Location: /adgame.txt\r\n");
        a["/to-ftp"] = LoopbackServer::reply("302 Found", "", "Location: ftp://127.0.0.1/adgame.txt\r\n");
        a["/slow"] = "";  // never answers
        std::string chunks;  // no length given: the body is cut as it grows
        for (int i = 0; i < 10; ++i) chunks += "3e8\r\n" + std::string(1000, 'y') + "\r\n";
        a["/unsized"] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + chunks +
                        "0\r\n\r\n";
        server.otherwise = LoopbackServer::reply("404 Not Found", "no such file");
    }
    LoopbackServer server;
    CurlWeb web;
};

// libcurl is opened by the first download, not by making the service (the game makes it at
// start). Each test runs in a process of its own under CTest; run together, an earlier test
// may have opened it already.
TEST_F(CurlWebTest, LibcurlIsOpenedByTheFirstDownloadOnly) {
    if (curl_library_opened()) GTEST_SKIP() << "an earlier test in this process opened libcurl";
    CurlWeb idle;
    idle.pump();
    EXPECT_FALSE(curl_library_opened());
    int id = web.start(server.url("/adgame.txt"), WebKind::Text);
    EXPECT_TRUE(curl_library_opened());
    run();
    EXPECT_EQ(web.poll(id).state, WebState::Done) << web.poll(id).error;
}

TEST_F(CurlWebTest, DownloadsTextAndPicturesWithinTheirLimits) {
    ASSERT_GT(server.port(), 0);
    WebLimits small{4096, 5};
    int text = web.start(server.url("/adgame.txt"), WebKind::Text, small);
    int image = web.start(server.url("/icon.png"), WebKind::Image, small);
    int moved = web.start(server.url("/moved"), WebKind::Text, small);
    EXPECT_EQ(web.poll(text).state, WebState::Pending);
    run();
    WebResult t = web.poll(text);
    ASSERT_EQ(t.state, WebState::Done) << t.error;
    EXPECT_EQ(t.text, R"({"amount": {"number": 1}})");
    WebResult i = web.poll(image);
    ASSERT_EQ(i.state, WebState::Done) << i.error;
    EXPECT_EQ(i.bytes, (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0}));
    EXPECT_TRUE(i.text.empty());
    EXPECT_EQ(web.poll(moved).text, t.text);  // redirects are followed
}

TEST(CurlWebRedirects, AnHttpsDownloadIsNeverRedirectedToPlainHttp) {
    struct Case {
        const char* url;
        std::string allowed;
    } cases[] = {
        {"https://promo.example/list.json", "https"},
        {"HTTPS://promo.example/list.json", "https"},
        {"http://promo.example/list.json", "http,https"},
        {"http://https.example/", "http,https"},
    };
    for (const Case& c : cases) EXPECT_EQ(redirect_protocols(c.url), c.allowed) << c.url;
}

TEST_F(CurlWebTest, FailuresCarryTheirReason) {
    struct Case {
        const char* path;
        WebLimits limits;
        const char* reason;
    };
    const Case cases[] = {
        {"/missing", {4096, 5}, "HTTP 404"},
        {"/big", {4096, 5}, "answer larger than 4096 bytes"},
        {"/unsized", {4096, 5}, "answer larger than 4096 bytes"},
        {"/slow", {4096, 0.3}, "no answer within 0.3 s"},
        {"/to-ftp", {4096, 5}, ""},  // curl's own words; a redirect may not leave http(s)
    };
    std::vector<int> ids;
    for (const Case& c : cases) ids.push_back(web.start(server.url(c.path), WebKind::Text, c.limits));
    run();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(cases[k].path);
        WebResult r = web.poll(ids[k]);
        EXPECT_EQ(r.state, WebState::Failed);
        EXPECT_NE(r.error.find(cases[k].reason), std::string::npos) << r.error;
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.text.empty());
    }
}

TEST_F(CurlWebTest, RefusedAbandonedAndUnknownRequests) {
    int ftp = web.start("ftp://127.0.0.1/adgame.txt", WebKind::Text);
    EXPECT_EQ(web.pending(), 0);  // refused before any network
    WebResult r = web.poll(ftp);
    EXPECT_EQ(r.state, WebState::Failed);
    EXPECT_NE(r.error.find("http"), std::string::npos);

    int slow = web.start(server.url("/slow"), WebKind::Text, {4096, 30});
    server.step();
    web.pump();
    EXPECT_EQ(web.poll(slow).state, WebState::Pending);
    web.cancel(slow);
    EXPECT_EQ(web.pending(), 0);
    EXPECT_EQ(web.poll(slow).error, "unknown request");
    EXPECT_EQ(web.poll(12345).state, WebState::Failed);
    EXPECT_NE(ftp, slow);
}

// --- The device on SDL's offscreen video driver: no display needed.

TEST_F(DesktopTest, TheDeviceSizesTheWindowAndSwitchesTheScreensaver) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 270, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    {
        auto engine = headless::make_engine();
        SdlDevice device(*engine, (dir / "services.log").string());
        EXPECT_TRUE(SDL_IsScreenSaverEnabled());  // a phone sleeps unless asked not to
        device.set_keep_awake(true);
        EXPECT_FALSE(SDL_IsScreenSaverEnabled());
        device.set_keep_awake(false);
        EXPECT_TRUE(SDL_IsScreenSaverEnabled());
        Device::ScreenSize size = device.screen_size();
        EXPECT_EQ(size.width, 270);
        EXPECT_EQ(size.height, 480);
        device.vibrate();  // a rumble, or a line saying there is no controller
        auto lines = read_lines(dir / "services.log");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[2].find("vibrate"), std::string::npos);
        device.quit();
        EXPECT_TRUE(engine->quit_requested());
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// The rate button's address goes to the desktop's opener: its exit status is heard, a failed
// one shows a notice, and nothing the opener prints reaches the game's log (stderr).
TEST_F(DesktopTest, TheUrlOpenerHearsHowTheOpenerEndedAndKeepsItsOutputOut) {
    struct Case {
        const char* what;
        std::vector<std::string> opener;
        bool started, opened;
    };
    const Case cases[] = {
        {"it opens", {"sh", "-c", "echo opener-noise; echo opener-noise >&2; exit 0", "opener"}, true, true},
        {"it fails", {"sh", "-c", "echo opener-noise >&2; exit 3", "opener"}, true, false},
        {"no opener", {"henstorm-no-such-opener"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        Clock clock;
        auto overlay = std::make_shared<Overlay>(clock, &texts);
        SdlUrlOpener opener(overlay, "", c.opener);
        // The test's own stderr goes to a file meanwhile, to see what would reach the game's log.
        const fs::path err = dir / "stderr.txt";
        std::fflush(stderr);
        const int saved = dup(2);
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        const bool started = opener.open("https://example.org/store");
        for (int i = 0; i < 500 && opener.pending(); ++i) {
            opener.poll();
            usleep(10000);
        }
        std::fflush(stderr);
        dup2(saved, 2);
        ::close(fd);
        ::close(saved);
        EXPECT_EQ(started, c.started);
        EXPECT_FALSE(opener.pending());
        EXPECT_EQ(read_file(err).find("opener-noise"), std::string::npos) << "the opener's output stays out";
        EXPECT_EQ(errors_mentioning("example.org"), c.opened ? 0 : 1);
        bool said_opened = false;
        for (auto& [level, line] : logged) said_opened |= line.find("opened https://example.org") != std::string::npos;
        EXPECT_EQ(said_opened, c.opened) << "\"opened\" only when it was";
        EXPECT_EQ(overlay->notice.shown, !c.opened);
        if (!c.opened) {
            EXPECT_EQ(overlay->notice.title, "无法打开浏览器");
        }
    }
}

// --- The whole set as the SDL app wires it, on a headless engine.

TEST_F(DesktopTest, TheDesktopServicesTickThemselvesEveryFrame) {
    register_type<RewardProbe>("DesktopRewardProbe");
    EngineConfig cfg;
    cfg.content_dir = dir.string();
    auto engine = headless::make_engine(cfg);
    auto* probe = engine->create("Util").add<RewardProbe>();
    engine->services() = std::move(*make_desktop_services(*engine, (dir / "data").string(), nullptr));
    const Overlay* overlay = desktop_overlay(engine->services());
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(engine->find("DesktopServices"), nullptr);

    Services& s = engine->services();
    s.host->invoke("com.android.boot.faker.AndroidHelper", "invoke", "RewardWatchAds");
    s.analytics->screen_view("Level Map");
    s.adverts->show_banner();
    engine->frame(kStep);
    engine->frame(kStep);
    EXPECT_TRUE(engine->input().covered());  // the advert's card takes the input
    for (int i = 0; i < 60 && probe->answers.empty(); ++i) engine->frame(kStep);
    EXPECT_FALSE(engine->input().covered());
    ASSERT_EQ(probe->answers.size(), 1u);
    EXPECT_EQ(probe->answers[0].text, "RewardWatchAds");
    EXPECT_TRUE(fs::exists(dir / "data" / "host.log"));
    EXPECT_EQ(read_lines(dir / "data" / "analytics.log").size(), 1u);
    EXPECT_EQ(read_lines(dir / "data" / "services.log").size(), 1u);  // the banner
    EXPECT_EQ(desktop_overlay(headless::make_engine(cfg)->services()), nullptr);
    s.device->quit();
    EXPECT_TRUE(engine->quit_requested());
}

#endif  // HENSTORM_DESKTOP_SERVICES

}  // namespace
}  // namespace hs::desktop

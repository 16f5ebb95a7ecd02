// The host bridge on a headless engine: messages out, rewarded requests and their answers,
// custom rewards, and actions whose screen is gone by the time the host answers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "backends/desktop/stand_in_host.h"
#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "run/peers.h"
#include "services/gold.h"
#include "services/recive_android_msg_util.h"
#include "services/send_msg_android_util.h"

namespace hs {
namespace {

// A screen's coin display: the reward refreshes it when it still exists.
struct CoinDisplay : Component {
    // Counts paying runs that reached this display while it existed.
    int refreshed = 0;
    // Static, so it outlives each test and SetUp has to clear it. A null entry means that the
    // action ran after its display was gone.
    static inline std::vector<CoinDisplay*> seen;  // the target each paying run was handed
};

// Pays before it looks at the display, so a null display costs the player nothing and only skips
// the refresh.
void pay_2000(Engine& e, CoinDisplay* display) {
    add_gold(e, 2000);
    CoinDisplay::seen.push_back(display);
    if (display) ++display->refreshed;
}
// Pays 1 so that the gold total tells which of the two operations ran; it leaves no entry in seen.
void pay_other(Engine& e, CoinDisplay*) { add_gold(e, 1); }

// Gives each test a fresh headless engine whose recorder stands in for the host, and collects
// error lines from the log. The bridge itself is not made here, so a test can still change the
// host before the first bridge() call.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        register_type<CoinDisplay>("CoinDisplay");
        CoinDisplay::seen.clear();
        // The sink captures this fixture, which is why TearDown has to take it out again. Lines
        // below or above Error are dropped, so tests can compare errors exactly.
        set_log_sink([this](LogLevel level, const std::string& line) {
            if (level == LogLevel::Error) errors.push_back(line);
        });
        engine = headless::make_engine();
        host = headless::recorders(*engine).host;
    }
    void TearDown() override {
        // The engine goes while the sink is still in place, so whatever it logs on its way out has
        // somewhere to go.
        engine.reset();
        set_log_sink(nullptr);
    }

    // Creates the bridge on the first call and returns the same one afterwards.
    SendMsgAndroidUtil& bridge() { return SendMsgAndroidUtil::get(*engine); }
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (auto& m : host->messages) out.push_back(m.message);
        return out;
    }
    int gold() { return keys::read(engine->prefs(), keys::GOLD); }
    CoinDisplay* display(const char* name) { return engine->create(name).add<CoinDisplay>(); }
    // Delivers text as the host does, through the engine's message facility.
    void host_says(const char* method, const std::string& text) {
        // One frame follows the message, so the checks see the state a frame after the answer.
        engine->send_message("Util", method, text);
        engine->frame(1.0f / 60);
    }
    // The form in which lastLog holds a line. Entries in errors are compared without the colour
    // tag.
    static std::string logged(const char* text) { return std::string("<color=yellow>") + text + "</color>"; }

    std::unique_ptr<Engine> engine;
    // Not owned; it points at the recorder inside the engine's services.
    headless::HostRecorder* host = nullptr;
    std::vector<std::string> errors;
};

// Looks for "Util" before the first bridge() call, to show that nothing else has made it, then
// keeps the pointer to prove that a scene change leaves the very same object.
TEST_F(BridgeTest, MadeOnFirstUseOnUtilAndKeptAcrossScenes) {
    EXPECT_EQ(engine->find("Util"), nullptr);
    SendMsgAndroidUtil& b = bridge();
    SceneObject* util = engine->find("Util");
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(util->get<SendMsgAndroidUtil>(), &b);
    EXPECT_NE(util->get<ReciveAndroidMsgUtil>(), nullptr);
    EXPECT_EQ(&bridge(), &b);  // no second "Util"

    CoinDisplay* shop = display("Shop");
    // Left pending on purpose: the clear below removes the shop but must not remove the request.
    b.ClickWatchAdBtn("BackAddCoinBg", RewardAction::on(shop, pay_2000));
    engine->clear_scene();
    engine->frame(1.0f / 60);
    EXPECT_EQ(engine->find("Util"), util);
    EXPECT_EQ(&bridge(), &b);
    EXPECT_TRUE(b.CheckRegister("RewardBackAddCoinBg"));  // the pending request survived
}

// Calls each sender once and compares the texts in call order. The flag picks the prefix:
// ("Victory", true) gives "OpenVictory" and ("Setting", false) gives "CloseSetting".
TEST_F(BridgeTest, EveryOutgoingMessageGoesToInvokeOfTheHostClass) {
    SendMsgAndroidUtil& b = bridge();
    b.ClickOpenUIBtn("Victory", true);
    b.ClickOpenUIBtn("Setting", false);
    b.ClickOpenSettingBtn(true);
    b.ClickOpenSettingBtn(false);
    b.ClickPauseBtn(true);
    b.ClickPauseBtn(false);
    b.ClickSelectBtn("Play");
    b.NotifyMessage("hello");
    b.NotifyGameWin();
    b.NotifyGameOver();
    b.LoadScene("Main");
    b.ClickWatchAdBtn("WatchAds", RewardAction::on(display("Main"), pay_2000));
    // Adding a custom reward sends a text of its own, the last one expected below. The cast gives
    // the null target a type from which the action's type can be deduced.
    b.AddCustomAdReward(CustomRewardAction::on(static_cast<CoinDisplay*>(nullptr),
                                               [](Engine& e, CoinDisplay*, int n) { add_gold(e, n); }));
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"OpenVictory", "CloseSetting", "OpenSetting", "CloseSetting",
                                        "PauseGame", "ContinueGame", "ClickPlay", "Msghello", "NotifyGameWin",
                                        "NotifyGameOver", "LoadMain", "RewardWatchAds",
                                        "Please use \"CustomReward\" to add custom rewards."}));
    for (auto& m : host->messages) {
        EXPECT_EQ(m.java_class, "com.android.boot.faker.AndroidHelper");
        EXPECT_EQ(m.method, "invoke");
    }
}

// bridge() is not called beforehand, so report_click has to make "Util" by itself.
TEST_F(BridgeTest, ScreensReportClicksThroughTheBridge) {
    report_click(*engine, "OnClick_Start", true);
    EXPECT_NE(engine->find("Util"), nullptr);
    EXPECT_EQ(sent(), std::vector<std::string>{"OpenOnClick_Start"});
}

// Refusal comes before both registering and sending: the dictionary and the host's messages stay
// empty, and only lastLog tells of it.
TEST_F(BridgeTest, AnEmptyKindIsRefused) {
    SendMsgAndroidUtil& b = bridge();
    b.ClickWatchAdBtn("", RewardAction::on(display("Shop"), pay_2000));
    EXPECT_TRUE(b.actDict.empty());
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(b.lastLog, logged("广告类型为空!"));
}

TEST_F(BridgeTest, TwoRequestsBeforeOneAnswerPayOnce) {
    SendMsgAndroidUtil& b = bridge();
    CoinDisplay* shop = display("Shop");
    // The kind is registered and sent with "Reward" in front, and the host answers with that same
    // text.
    b.ClickWatchAdBtn("BackAddCoinBg", RewardAction::on(shop, pay_2000));
    b.lastLog.clear();
    b.ClickWatchAdBtn("BackAddCoinBg", RewardAction::on(shop, pay_2000));
    EXPECT_EQ(b.lastLog, "");  // the same action: kept, no warning
    // Both presses reach the host, yet they share one dictionary entry, so there is one reward to
    // collect.
    EXPECT_EQ(sent(), (std::vector<std::string>{"RewardBackAddCoinBg", "RewardBackAddCoinBg"}));
    EXPECT_EQ(b.actDict.size(), 1u);

    host_says("GetAndroidMsg", "RewardBackAddCoinBg");
    EXPECT_EQ(gold(), 2000);
    EXPECT_EQ(shop->refreshed, 1);
    EXPECT_EQ(b.lastLog, logged("分发广告奖励! RewardBackAddCoinBg"));
    // The answer takes the entry out, which is what makes a repeated answer harmless to the gold.
    EXPECT_FALSE(b.CheckRegister("RewardBackAddCoinBg"));

    // The same string again, with no new request: reported, nothing paid.
    host_says("GetAndroidMsg", "RewardBackAddCoinBg");
    EXPECT_EQ(gold(), 2000);
    EXPECT_EQ(errors, std::vector<std::string>{"参数异常或未注册Action:RewardBackAddCoinBg"});
}

// Two actions are equal only if both the operation and the target match. An equal one is
// registered silently; a different one takes over the entry and leaves a warning in lastLog.
TEST_F(BridgeTest, ADifferentActionReplacesThePendingOne) {
    SendMsgAndroidUtil& b = bridge();
    CoinDisplay* map = display("Map");
    CoinDisplay* shop = display("Shop");
    struct Case {
        RewardAction next;
        bool replaces;
    };
    const Case cases[] = {
        {RewardAction::on(map, pay_2000), false},   // same operation, same object
        {RewardAction::on(shop, pay_2000), true},   // same operation, another object
        {RewardAction::on(shop, pay_other), true},  // another operation, same object
    };
    for (const Case& c : cases) {
        // Each case starts from the same pending action, pay_2000 on the map, whatever the case
        // before it left.
        b.actDict.clear();
        b.AddAdListener("RewardBackAddCoinBg", RewardAction::on(map, pay_2000));
        b.lastLog.clear();
        b.AddAdListener("RewardBackAddCoinBg", c.next);
        EXPECT_EQ(b.lastLog, c.replaces ? logged("请注意你替换了委托!") : "");
        EXPECT_TRUE(b.actDict.at("RewardBackAddCoinBg") == c.next);
    }
    // The newest runs, and only it.
    host_says("GetAndroidMsg", "RewardBackAddCoinBg");
    // The last case left pay_other pending, so the total is 1; had the replaced action run as
    // well, it would be 2001.
    EXPECT_EQ(gold(), 1);
}

// The action has to notice that its target was destroyed and hand over null, in place of the old
// pointer or whatever now lives at that address.
TEST_F(BridgeTest, ARewardAfterItsScreenWasLeftStillPays) {
    SendMsgAndroidUtil& b = bridge();
    SceneObject& map_obj = engine->create("Map");
    CoinDisplay* map = map_obj.add<CoinDisplay>();
    b.ClickWatchAdBtn("BackAddCoinBg", RewardAction::on(map, pay_2000));
    engine->destroy(map_obj);
    engine->frame(1.0f / 60);
    // A new object may take the old one's place; the action must not mistake it for its own.
    CoinDisplay* next = display("Next");
    host_says("GetAndroidMsg", "RewardBackAddCoinBg");
    EXPECT_EQ(gold(), 2000);
    // One entry, and it is null: the reward ran once, without a display.
    EXPECT_EQ(CoinDisplay::seen, std::vector<CoinDisplay*>{nullptr});
    EXPECT_EQ(next->refreshed, 0);
}

TEST_F(BridgeTest, WithoutAHostRequestsAreStillRegisteredAndPaid) {
    // Set before the first bridge() call, because the bridge looks for the host when it is made.
    host->present = false;
    SendMsgAndroidUtil& b = bridge();
    EXPECT_EQ(b.javaObj, nullptr);
    EXPECT_EQ(b.lastLog, logged("JavaObject异常"));
    b.ClickOpenUIBtn("OnClick_Start", true);
    b.ClickWatchAdBtn("WatchAds", RewardAction::on(display("Main"), pay_2000));
    // Neither call sends anything, but the watch request is registered all the same, so the answer
    // below finds it and pays.
    EXPECT_TRUE(host->messages.empty());
    host_says("GetAndroidMsg", "RewardWatchAds");
    EXPECT_EQ(gold(), 2000);
}

// The name is looked up as given, with no "Reward" put in front: the log repeats "RewardNothing"
// unchanged.
TEST_F(BridgeTest, RemovingAnUnknownListenerIsReported) {
    SendMsgAndroidUtil& b = bridge();
    b.RemoveAdListener("RewardNothing");
    EXPECT_EQ(b.lastLog, logged("不存在RewardNothing的委托!"));
}

// An entry with nothing to run is reported when the answer comes and, unlike a paid one, is not
// taken out.
TEST_F(BridgeTest, AnEmptyActionIsNotRunAndStaysRegistered) {
    SendMsgAndroidUtil& b = bridge();
    b.ClickWatchAdBtn("WatchAds", RewardAction());
    host_says("GetAndroidMsg", "RewardWatchAds");
    EXPECT_EQ(b.lastLog, logged("事件为空:RewardWatchAds"));
    EXPECT_TRUE(b.CheckRegister("RewardWatchAds"));
}

// The amount is the text after the last "m", or the whole text if there is none: "7m3" pays 3 and
// "250" pays 250. It has to be a whole positive int with at most one sign, so "gem+42" pays 42
// while "m++5", "m 5" and "m12x" are reported with the part that was read.
TEST_F(BridgeTest, CustomRewardReadsTheAmountAfterTheLastM) {
    SendMsgAndroidUtil& b = bridge();
    // Static so that the handler can reach it without a capture; cleared below because it keeps
    // its contents when the test is repeated.
    static std::vector<int> paid;
    paid.clear();
    b.AddCustomAdReward(CustomRewardAction::on(static_cast<CoinDisplay*>(nullptr),
                                               [](Engine&, CoinDisplay*, int n) { paid.push_back(n); }));
    struct Case {
        const char* text;
        int paid;           // 0: nothing dispatched
        const char* error;  // the error-log line, or nullptr
    };
    const Case cases[] = {
        {"m500", 500, nullptr},
        {"250", 250, nullptr},
        {"7m3", 3, nullptr},
        {"gem+42", 42, nullptr},
        {"m0", 0, "数量异常:0"},
        {"m-5", 0, "数量异常:-5"},
        {"m", 0, "未添加数量!"},
        {"", 0, "未添加数量!"},
        {"m2147483647", INT_MAX, nullptr},
        {"m2147483648", 0, "数量异常:2147483648"},  // does not fit an int
        {"m99999999999999999999", 0, "数量异常:99999999999999999999"},
        {"m12x", 0, "数量异常:12x"},
        {"m0x10", 0, "数量异常:0x10"},
        {"m 5", 0, "数量异常: 5"},
        {"m++5", 0, "数量异常:++5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        paid.clear();
        errors.clear();
        host_says("CustomReward", c.text);
        // A zero in the table stands for no call at all, so an empty list is expected, not a list
        // holding 0.
        EXPECT_EQ(paid, c.paid ? std::vector<int>{c.paid} : std::vector<int>{});
        EXPECT_EQ(errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
}

// Covers both ways of having no handler: none added, and an empty one added. The empty one is
// turned down before the message that a real one sends, so the host hears nothing.
TEST_F(BridgeTest, CustomRewardWithoutAHandlerRunsNothing) {
    SendMsgAndroidUtil& b = bridge();
    host_says("CustomReward", "m500");
    EXPECT_EQ(b.lastLog, logged("没有注册Action!"));
    b.AddCustomAdReward(CustomRewardAction());
    EXPECT_EQ(b.lastLog, logged("添加的事件为空!"));
    EXPECT_TRUE(host->messages.empty());
}

// INT_MAX - 100 plus 2000 would pass the top by 1900; the sum stops at INT_MAX. Well inside the
// range 5 becomes 2005.
TEST_F(BridgeTest, GoldSaturatesAtTheLargestInt) {
    keys::write(engine->prefs(), keys::GOLD, INT_MAX - 100);
    EXPECT_EQ(add_gold(*engine, 2000), INT_MAX);
    EXPECT_EQ(gold(), INT_MAX);
    keys::write(engine->prefs(), keys::GOLD, 5);
    EXPECT_EQ(add_gold(*engine, 2000), 2005);
}

TEST_F(BridgeTest, EveryChangeOfGoldIsHeldToTheIntRange) {
    // The amount is 64 bits wide so that a step across the whole range can be written: INT_MAX -
    // INT_MIN is 4294967295, and adding it to INT_MIN lands exactly on INT_MAX.
    struct Case {
        int before;
        int64_t amount;
        int after;
    } cases[] = {
        {INT_MAX - 10, 660, INT_MAX},  // a victory's reward near the top
        {INT_MAX, 1, INT_MAX},
        {INT_MAX, -3000, INT_MAX - 3000},  // a purchase at the top spends normally
        {100, -3000, -2900},
        {INT_MIN + 5, -10, INT_MIN},  // a spend past the bottom
        {INT_MIN, int64_t(INT_MAX) - INT_MIN, INT_MAX},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.amount));
        // Checks the bare sum first, then the same sum read from and written back to the
        // preferences.
        EXPECT_EQ(gold_sum(c.before, c.amount), c.after);
        keys::write(engine->prefs(), keys::GOLD, c.before);
        EXPECT_EQ(add_gold(*engine, c.amount), c.after);
        EXPECT_EQ(gold(), c.after);
    }
}

// The desktop's stand-in host plays the advert and answers through the engine; the bridge
// pays once for a double press, also after the screen that asked is gone.
TEST_F(BridgeTest, TheDesktopHostPaysAfterItsAdvert) {
    auto overlay = std::make_shared<desktop::Overlay>(engine->time, &engine->texts());
    // Swapped in before the first bridge() call, so the bridge is made with this host and not with
    // the recorder.
    engine->services().host = std::make_unique<desktop::StandInHost>(*engine, overlay, "", 1.0);
    auto& stand_in = static_cast<desktop::StandInHost&>(*engine->services().host);
    SceneObject& shop_obj = engine->create("Shop");
    CoinDisplay* shop = shop_obj.add<CoinDisplay>();
    bridge().ClickWatchAdBtn("BackAddCoinBg", RewardAction::on(shop, pay_2000));
    bridge().ClickWatchAdBtn("BackAddCoinBg", RewardAction::on(shop, pay_2000));
    engine->clear_scene();  // the player left for another screen
    // 180 frames of 1/60 second make 3 seconds of game time. The host is ticked by hand, with the
    // engine's own clock, before each frame.
    for (int i = 0; i < 180; ++i) {
        stand_in.tick(engine->time.unscaled_time);
        engine->frame(1.0f / 60);
    }
    EXPECT_EQ(gold(), 2000);
    EXPECT_EQ(CoinDisplay::seen, std::vector<CoinDisplay*>{nullptr});
    // An answer with no pending request would be logged as an error, so an empty list shows that
    // the double press brought no second answer.
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace hs

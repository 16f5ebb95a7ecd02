// Fuzz target for the host application's messages to "Util": any text delivered to
// GetAndroidMsg or CustomReward pays at most what was asked for, never crashes, and never
// lets "GOLD" wrap. Built only with HENSTORM_FUZZ, e.g.
//   clang++ -std=c++20 -fsanitize=fuzzer,address -DHENSTORM_FUZZ -Isrc
//       tests/fuzz/host_messages_fuzz.cpp <the engine, game and headless sources>
// The first input byte picks the method (even: GetAndroidMsg, odd: CustomReward).
#ifdef HENSTORM_FUZZ

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backends/headless/headless.h"
#include "keys/keys.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "services/gold.h"
#include "services/recive_android_msg_util.h"
#include "services/send_msg_android_util.h"

namespace {

constexpr int kReward = 2000;
int custom_paid = 0;

hs::Engine& fuzz_engine() {
    static std::unique_ptr<hs::Engine> engine = [] {
        hs::set_log_sink([](hs::LogLevel, const std::string&) {});
        hs::register_game_types();
        auto e = hs::headless::make_engine();
        hs::headless::recorders(*e).host->present = false;  // no host: nothing piles up unanswered
        hs::SendMsgAndroidUtil::get(*e).AddCustomAdReward(hs::CustomRewardAction::on(
            static_cast<hs::SceneObject*>(nullptr), [](hs::Engine& en, hs::SceneObject*, int n) {
                custom_paid = n;
                hs::add_gold(en, n);
            }));
        return e;
    }();
    return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    hs::Engine& engine = fuzz_engine();
    hs::SendMsgAndroidUtil& bridge = hs::SendMsgAndroidUtil::get(engine);
    const bool custom = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // Near the top of the int range, so any overpayment would wrap.
    hs::keys::write(engine.prefs(), hs::keys::GOLD, INT_MAX - 1000);
    bridge.actDict.clear();
    bridge.ClickWatchAdBtn("BackAddCoinBg", hs::RewardAction::on(static_cast<hs::SceneObject*>(nullptr),
                                                                 [](hs::Engine& e, hs::SceneObject*) {
                                                                     hs::add_gold(e, kReward);
                                                                 }));
    custom_paid = 0;
    engine.send_message("Util", custom ? "CustomReward" : "GetAndroidMsg", text);
    engine.frame(1.0f / 60);

    const int gold = hs::keys::read(engine.prefs(), hs::keys::GOLD);
    if (gold < INT_MAX - 1000) std::abort();  // a reward never takes coins away
    if (custom) {
        const hs::CustomAmount n = hs::parse_custom_amount(text);
        const bool pays = n.fault == hs::CustomAmount::Fault::None && n.value >= 1;
        if (custom_paid != (pays ? n.value : 0)) std::abort();
        if (!bridge.CheckRegister("RewardBackAddCoinBg")) std::abort();
    } else {
        // Only the exact request string pays, and it pays once.
        const bool pays = text == "RewardBackAddCoinBg";
        if (bridge.CheckRegister("RewardBackAddCoinBg") == pays) std::abort();
        if (pays != (gold == INT_MAX)) std::abort();
    }
    return 0;
}

#endif  // HENSTORM_FUZZ

/*
 * Receives the host's reward messages and passes them to SendMsgAndroidUtil. An advert reward is
 * forwarded unchanged as the key of its action, while a custom reward must first yield a positive
 * amount through parse_custom_amount.
 */
#include "services/recive_android_msg_util.h"

#include <charconv>

#include "platform/engine.h"
#include "platform/log.h"
#include "services/send_msg_android_util.h"

namespace hs {

ReciveAndroidMsgUtil* ReciveAndroidMsgUtil::get(Engine& engine) {
    // The cached receiver counts only for its own engine. After a failed search instance is
    // nullptr, so the next call searches again.
    if (instance && &instance->engine() == &engine) return instance;
    instance = engine.find_component<ReciveAndroidMsgUtil>();
    return instance;
}

void ReciveAndroidMsgUtil::on_destroy() {
    if (instance == this) instance = nullptr;
}

void ReciveAndroidMsgUtil::GetAndroidMsg(std::string rewardType) {
    SendMsgAndroidUtil::get(engine()).DispatchRewardEvent(std::move(rewardType));
}

namespace {
// "m25" gives "25", "25" stays whole, and a text ending in "m" gives an empty part, which is
// reported as Missing. The result is a view into text and must not outlive it.
std::string_view amount_part(std::string_view text) {
    const std::size_t m = text.rfind('m');
    return text.substr(m == std::string_view::npos ? 0 : m + 1);
}
}  // namespace

CustomAmount parse_custom_amount(std::string_view text) {
    std::string_view digits = amount_part(text);
    if (digits.empty()) return {CustomAmount::Fault::Missing, 0};
    // from_chars takes no plus sign; a leading one is allowed here.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+') return {CustomAmount::Fault::Malformed, 0};
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Out of the int range, trailing characters or no digits at all: not an amount.
    if (ec != std::errc() || end != digits.data() + digits.size()) return {CustomAmount::Fault::Malformed, 0};
    return {CustomAmount::Fault::None, value};
}

void ReciveAndroidMsgUtil::CustomReward(std::string rewardType) {
    const CustomAmount n = parse_custom_amount(rewardType);
    switch (n.fault) {
        case CustomAmount::Fault::Missing:
            HS_ERROR("未添加数量!");
            return;
        case CustomAmount::Fault::Malformed:
            HS_ERROR("数量异常:%s", printable(amount_part(rewardType)).c_str());
            return;
        case CustomAmount::Fault::None:
            break;
    }
    // The parser accepts zero and a minus sign: "m-5" parses without a fault as -5 and is refused
    // here.
    if (n.value < 1) {
        HS_ERROR("数量异常:%d", n.value);
        return;
    }
    SendMsgAndroidUtil::get(engine()).DispatchCustomAdReward(n.value);
}

void ReciveAndroidMsgUtil::reflect(TypeBuilder<ReciveAndroidMsgUtil>& t) {
    t.operation("GetAndroidMsg", &ReciveAndroidMsgUtil::GetAndroidMsg);
    t.operation("CustomReward", &ReciveAndroidMsgUtil::CustomReward);
}

}  // namespace hs

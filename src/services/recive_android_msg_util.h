// ReciveAndroidMsgUtil: where the host application's answers land, on the object "Util"
// beside the bridge. The engine's message facility delivers them by method name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

class ReciveAndroidMsgUtil : public Component {
public:
    static inline thread_local ReciveAndroidMsgUtil* instance = nullptr;
    // The receiver of the live scene, searched for on first use; nullptr when none exists.
    static ReciveAndroidMsgUtil* get(Engine& engine);

    // A rewarded advert was watched: rewardType is the request string as the game sent it.
    void GetAndroidMsg(std::string rewardType);
    // A custom reward: a text ending in a positive decimal amount, optionally after an "m".
    void CustomReward(std::string rewardType);

    void on_destroy() override;

    static void reflect(TypeBuilder<ReciveAndroidMsgUtil>& t);
};

// The amount of a custom-reward text: the part after the last "m" (all of it without one),
// an optional sign and decimal digits that fit an int.
struct CustomAmount {
    enum class Fault { None, Missing, Malformed } fault = Fault::None;
    int value = 0;
};
CustomAmount parse_custom_amount(std::string_view text);

}  // namespace hs

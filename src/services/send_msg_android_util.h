// SendMsgAndroidUtil: the game's one channel to the host application. Outgoing, every
// message is one string handed to the host object's "invoke"; incoming, the host delivers
// strings to ReciveAndroidMsgUtil on the same object, "Util". The bridge keeps the actions
// waiting for a rewarded advert and runs each once when the host reports its reward.
//
// It lives on its own object "Util", created on first use and kept across scene changes:
//     SendMsgAndroidUtil::get(engine()).ClickOpenUIBtn("OnClick_Start", true);
//     SendMsgAndroidUtil::get(engine()).ClickWatchAdBtn("BackAddCoinBg", action);
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/component.h"
#include "platform/registry.h"
#include "services/reward_action.h"

namespace hs {

class HostBridge;

class SendMsgAndroidUtil : public Component {
public:
    static constexpr std::string_view JavaClassStr = "com.android.boot.faker.AndroidHelper";
    static constexpr std::string_view methodNameStr = "invoke";

    // The bridge of this engine, or nullptr before its first use.
    static inline thread_local SendMsgAndroidUtil* instance = nullptr;
    // The bridge, created with its object "Util" on first use.
    static SendMsgAndroidUtil& get(Engine& engine);

    // The host object; nullptr when there is no host, and messages are then dropped.
    HostBridge* javaObj = nullptr;
    // Pending reward actions by request string ("Reward" + advert kind).
    std::unordered_map<std::string, RewardAction> actDict;
    CustomRewardAction custRewardAct;
    // The last text passed to Log, formatted as it would be for a rich-text console.
    std::string lastLog;

    // Outgoing messages.
    void ClickOpenUIBtn(std::string uiName, bool isOpen);
    // Registers act under "Reward" + adType and asks the host for the advert; an empty
    // kind is refused: nothing registered, nothing sent.
    void ClickWatchAdBtn(std::string_view adType, const RewardAction& act);
    void ClickOpenSettingBtn(bool isOpen);
    void ClickPauseBtn(bool isPause);
    void ClickSelectBtn(std::string btnName);
    void NotifyMessage(std::string msg);
    void NotifyGameWin();
    void NotifyGameOver();
    // Tells the host of a scene; the game's own scene does not change.
    void LoadScene(std::string scenceName);
    void AddCustomAdReward(const CustomRewardAction& act);

    // The action map.
    void AddAdListener(const std::string& str, const RewardAction& act);
    void RemoveAdListener(std::string str);
    bool CheckRegister(std::string key) { return actDict.count(key) != 0; }
    // Runs and forgets the action under str; an unknown key is an error report.
    void DispatchRewardEvent(std::string str);
    void DispatchCustomAdReward(int num);

    void awake() override;
    // The Space key pays a custom reward of 100 (a tester's shortcut on the desktop).
    void update() override;
    void on_destroy() override;

    static void reflect(TypeBuilder<SendMsgAndroidUtil>& t);

private:
    void send(std::string_view message);
    void Log(std::string_view str, bool Erro = false);
};

// A host text as it may go into the log: control characters shown as '?', cut at max bytes.
std::string printable(std::string_view text, std::size_t max = 200);

}  // namespace hs

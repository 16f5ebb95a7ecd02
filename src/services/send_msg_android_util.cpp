/*
 * Sends the game's messages to the host and pays out the rewards it reports. An advert request
 * stores its action in actDict under the same string it sends, and DispatchRewardEvent looks the
 * action up by that string when it comes back. Custom rewards use one separate slot,
 * custRewardAct. All outgoing text passes through send, which drops it when awake found no usable
 * host.
 */
#include "services/send_msg_android_util.h"

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/services.h"
#include "services/recive_android_msg_util.h"

namespace hs {

std::string printable(std::string_view text, std::size_t max) {
    std::string out;
    // The cast matters: where char is signed, bytes of 0x80 and above would be negative, and UTF-8
    // text would turn into question marks. The cut counts bytes and may split a character; the
    // added dots come on top of max.
    for (char c : text.substr(0, max)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (text.size() > max) out += "...";
    return out;
}

SendMsgAndroidUtil& SendMsgAndroidUtil::get(Engine& engine) {
    if (instance && &instance->engine() == &engine) return *instance;
    // Another engine's bridge may be the static one (tools running two engines).
    if (auto* b = engine.find_component<SendMsgAndroidUtil>()) return *(instance = b);
    // Both components share one object because the host's answers are addressed to "Util". Keeping
    // it across scenes also keeps the actions still waiting for their adverts.
    SceneObject& util = engine.create("Util");
    auto* bridge = util.add<SendMsgAndroidUtil>();
    util.add<ReciveAndroidMsgUtil>();
    engine.keep_across_scenes(util);
    instance = bridge;
    return *bridge;
}

void SendMsgAndroidUtil::awake() {
    instance = this;
    HostBridge* host = engine().services().host.get();
    // The host is looked up only here; javaObj keeps this result for the life of the bridge.
    javaObj = host && host->available() ? host : nullptr;
    if (!javaObj) Log("JavaObject异常", true);
}

void SendMsgAndroidUtil::update() {
    if (engine().input().key_pressed(Input::Key::Space)) DispatchCustomAdReward(100);
}

void SendMsgAndroidUtil::on_destroy() {
    if (instance == this) instance = nullptr;
}

void SendMsgAndroidUtil::send(std::string_view message) {
    if (!javaObj) return;
    javaObj->invoke(JavaClassStr, methodNameStr, message);
}

// Kept for a rich-text console; nothing reaches the device log from here.
void SendMsgAndroidUtil::Log(std::string_view str, bool /*Erro*/) {
    lastLog = "<color=yellow>";
    lastLog += str;
    lastLog += "</color>";
}

void SendMsgAndroidUtil::ClickOpenUIBtn(std::string uiName, bool isOpen) {
    // "OnClick_Start" with isOpen true is sent as "OpenOnClick_Start".
    send((isOpen ? "Open" : "Close") + uiName);
}

void SendMsgAndroidUtil::ClickWatchAdBtn(std::string_view adType, const RewardAction& act) {
    if (adType.empty()) {
        Log("广告类型为空!", true);
        return;
    }
    std::string key = "Reward" + std::string(adType);
    // Registered before sending, so an answer that arrives during the call already finds its
    // action. "BackAddCoinBg" is both stored and sent as "RewardBackAddCoinBg".
    AddAdListener(key, act);
    send(key);
}

void SendMsgAndroidUtil::ClickOpenSettingBtn(bool isOpen) { send(isOpen ? "OpenSetting" : "CloseSetting"); }
void SendMsgAndroidUtil::ClickPauseBtn(bool isPause) { send(isPause ? "PauseGame" : "ContinueGame"); }
void SendMsgAndroidUtil::ClickSelectBtn(std::string btnName) { send("Click" + btnName); }
void SendMsgAndroidUtil::NotifyMessage(std::string msg) { send("Msg" + msg); }
void SendMsgAndroidUtil::NotifyGameWin() { send("NotifyGameWin"); }
void SendMsgAndroidUtil::NotifyGameOver() { send("NotifyGameOver"); }
void SendMsgAndroidUtil::LoadScene(std::string scenceName) { send("Load" + scenceName); }

void SendMsgAndroidUtil::AddCustomAdReward(const CustomRewardAction& act) {
    if (!act) {
        Log("添加的事件为空!", true);
        return;
    }
    // There is one slot: a new action replaces the old one. It is not cleared after a payout, so
    // it runs for each later custom reward too.
    custRewardAct = act;
    send("Please use \"CustomReward\" to add custom rewards.");
}

void SendMsgAndroidUtil::AddAdListener(const std::string& str, const RewardAction& act) {
    // One action per key. Repeating a request with an equal action changes nothing; a different
    // action takes over the entry and is logged.
    auto it = actDict.find(str);
    if (it == actDict.end()) {
        actDict.emplace(str, act);
    } else if (!(it->second == act)) {
        it->second = act;
        Log("请注意你替换了委托!", true);
    }
}

void SendMsgAndroidUtil::RemoveAdListener(std::string str) {
    auto it = actDict.find(str);
    if (it == actDict.end()) {
        Log("不存在" + str + "的委托!", true);
        return;
    }
    it->second = RewardAction();
    actDict.erase(it);
}

void SendMsgAndroidUtil::DispatchRewardEvent(std::string str) {
    if (!CheckRegister(str)) {
        HS_ERROR("参数异常或未注册Action:%s", printable(str).c_str());
        return;
    }
    // The CheckRegister test above comes first because operator[] would insert an empty action for
    // an unknown key. A registered action can still be empty, since AddAdListener does not test
    // it.
    RewardAction act = actDict[str];
    if (!act) {
        Log("事件为空:" + str, true);
        return;
    }
    // A copy runs: the action may make a new request that replaces the entry meanwhile.
    act(engine());
    RemoveAdListener(str);
    Log("分发广告奖励! " + str);
}

// Passes num on as given; the check that an amount is at least 1 is made in
// ReciveAndroidMsgUtil::CustomReward.
void SendMsgAndroidUtil::DispatchCustomAdReward(int num) {
    if (custRewardAct) {
        custRewardAct(engine(), num);
        Log("分发自定义奖励!");
    } else {
        Log("没有注册Action!");
    }
}

// The methods that take an action object, such as ClickWatchAdBtn, are not registered; those
// listed take only strings, flags, numbers or nothing.
void SendMsgAndroidUtil::reflect(TypeBuilder<SendMsgAndroidUtil>& t) {
    t.field("lastLog", &SendMsgAndroidUtil::lastLog);
    t.operation("ClickOpenUIBtn", &SendMsgAndroidUtil::ClickOpenUIBtn);
    t.operation("ClickOpenSettingBtn", &SendMsgAndroidUtil::ClickOpenSettingBtn);
    t.operation("ClickPauseBtn", &SendMsgAndroidUtil::ClickPauseBtn);
    t.operation("ClickSelectBtn", &SendMsgAndroidUtil::ClickSelectBtn);
    t.operation("NotifyMessage", &SendMsgAndroidUtil::NotifyMessage);
    t.operation("NotifyGameWin", &SendMsgAndroidUtil::NotifyGameWin);
    t.operation("NotifyGameOver", &SendMsgAndroidUtil::NotifyGameOver);
    t.operation("LoadScene", &SendMsgAndroidUtil::LoadScene);
    t.operation("RemoveAdListener", &SendMsgAndroidUtil::RemoveAdListener);
    t.operation("CheckRegister", &SendMsgAndroidUtil::CheckRegister);
    t.operation("DispatchRewardEvent", &SendMsgAndroidUtil::DispatchRewardEvent);
    t.operation("DispatchCustomAdReward", &SendMsgAndroidUtil::DispatchCustomAdReward);
}

}  // namespace hs

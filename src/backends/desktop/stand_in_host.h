// The host application on the desktop: it logs every message the game sends, and answers a
// rewarded request ("Reward" followed by the advert kind) the way the phone's host does once
// the player has watched the advert: it delivers the same request string to GetAndroidMsg
// of the object "Util". The advert is simulated: a card on the overlay, saying in the game's
// language what the reward is for, counts down for a few seconds first. One advert plays at
// a time; later requests wait their turn, and a request for a kind already on show or
// waiting is not played twice.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "backends/desktop/overlay.h"
#include "backends/desktop/service_log.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace hs::desktop {

inline constexpr std::string_view kRewardPrefix = "Reward";
inline constexpr std::string_view kRewardObject = "Util";
inline constexpr std::string_view kRewardMethod = "GetAndroidMsg";
inline constexpr double kRewardedAdvertSeconds = 3.0;

// What the card tells the player the advert pays for (the key of its text), by the request's
// advert kind; the kind itself is for the log, not the player.
struct RewardCaption {
    std::string_view kind, caption_key;
};
inline constexpr RewardCaption kRewardCaptions[] = {
    {"BackAddCoinBg", "common.free_coins"},  // 2000 coins: the map, the shops, the pause panel
    {"WatchAds", "advert.unlock_endless"},   // the endless mode, for good
    {"TakeHeath", "advert.revive"},          // the defeat's continue
};
inline constexpr std::string_view kRewardCaptionOther = "advert.reward";

inline std::string_view reward_caption_key(std::string_view kind) {
    for (const RewardCaption& c : kRewardCaptions)
        if (c.kind == kind) return c.caption_key;
    return kRewardCaptionOther;
}

class StandInHost : public HostBridge {
public:
    StandInHost(Engine& engine, std::shared_ptr<Overlay> overlay, std::string log_path,
                double advert_seconds = kRewardedAdvertSeconds)
        : engine_(engine),
          overlay_(std::move(overlay)),
          log_("host", std::move(log_path)),
          advert_seconds_(advert_seconds) {}

    bool available() override { return true; }

    void invoke(std::string_view java_class, std::string_view method, std::string_view message) override {
        std::string line =
            std::string(java_class) + "." + std::string(method) + "(\"" + std::string(message) + "\")";
        log_.info("game -> host: " + line);
        if (message.size() > kRewardPrefix.size() && message.substr(0, kRewardPrefix.size()) == kRewardPrefix)
            request_reward(message);
    }

    // Once a frame: ends the advert on show when its time is up, delivers its reward, and
    // starts the next one. `now` is the host's clock (Overlay::clock), real seconds that go on
    // while the card freezes the game.
    void tick(double now) {
        if (playing_ && now >= ends_at_) {
            std::string key = std::move(waiting_.front());
            waiting_.pop_front();
            playing_ = false;
            overlay_->rewarded.hide();
            engine_.send_message(kRewardObject, kRewardMethod, key);
            log_.info("host -> game: " + std::string(kRewardObject) + "." + std::string(kRewardMethod) +
                      "(\"" + key + "\") after the advert");
        }
        if (!playing_ && !waiting_.empty()) {
            playing_ = true;
            ends_at_ = now + advert_seconds_;
            const std::string& key = waiting_.front();
            const std::string_view kind = std::string_view(key).substr(kRewardPrefix.size());
            const TextTable& texts = overlay_->texts();
            overlay_->rewarded.show(std::string(texts.get("advert.title")),
                                    std::string(texts.get(reward_caption_key(kind))), now, advert_seconds_);
            log_.info("advert for \"" + key + "\" playing for " + seconds_text(advert_seconds_) + " s");
        }
        overlay_->rewarded_queued = waiting_.empty() ? 0 : static_cast<int>(waiting_.size()) - 1;
        if (playing_) overlay_->rewarded.update(now);
    }

    bool advert_playing() const { return playing_; }
    // Requests not answered yet, the one on show first.
    const std::deque<std::string>& waiting() const { return waiting_; }
    const std::string& log_path() const { return log_.path(); }
    const std::shared_ptr<Overlay>& overlay() const { return overlay_; }

private:
    void request_reward(std::string_view message) {
        for (const std::string& key : waiting_)
            if (key == message) {
                log_.info("\"" + key + "\" is already on its way; not played twice");
                return;
            }
        waiting_.emplace_back(message);
    }

    Engine& engine_;
    std::shared_ptr<Overlay> overlay_;
    ServiceLog log_;
    double advert_seconds_;
    std::deque<std::string> waiting_;
    bool playing_ = false;
    double ends_at_ = 0;
};

}  // namespace hs::desktop

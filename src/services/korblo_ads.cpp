/*
 * Answers the advert buttons with the click sound and defines two waits that set the game-time
 * scale to 0 and resume on the next frame. KorbloAds also wires its own button to ShowAd.
 */
#include "services/korblo_ads.h"

#include "audio/sound_manager.h"
#include "platform/engine.h"

namespace hs {

namespace {
void click_cue() {
    if (SoundManager::Sound) SoundManager::Sound->Sound_ClickButton();
}
}  // namespace

void KorbloAds::awake() {
    if (!Btn_BonusHealth) return;
    Ref<KorbloAds> self(this);
    Btn_BonusHealth->add_listener([self] {
        if (self) self->ShowAd("");
    });
}

void KorbloAds::ShowAd(std::string /*zone*/) { click_cue(); }

Task KorbloAds::WaitForAd() {
    engine().time.time_scale = 0;
    co_await next_frame();
}

void KorbloAds::reflect(TypeBuilder<KorbloAds>& t) {
    t.field("Btn_BonusHealth", &KorbloAds::Btn_BonusHealth);
    t.operation("ShowAd", &KorbloAds::ShowAd);
}

void KorbloAds1::ShowAd(std::string /*zone*/) { click_cue(); }

Task KorbloAds1::WaitForAd() {
    // Kept so the wait gives back the scale it found: 0 if the level was already paused, 1 if it
    // was running.
    const float saved = engine().time.time_scale;
    engine().time.time_scale = 0;
    co_await next_frame();
    engine().time.time_scale = saved;
}

void KorbloAds1::reflect(TypeBuilder<KorbloAds1>& t) { t.operation("ShowAd", &KorbloAds1::ShowAd); }

}  // namespace hs

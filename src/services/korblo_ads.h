// KorbloAds and KorbloAds1: advert buttons of their own. Which advert they are to show is
// not settled, so a press only plays the click cue; their WaitForAd sequences (the game
// frozen for one frame while an advert opens) are made but never started.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class KorbloAds : public Component {
public:
    Ref<Button> Btn_BonusHealth;

    void ShowAd(std::string zone);
    // Freezes game time and waits one frame; it never restores the time scale.
    Task WaitForAd();

    void awake() override;

    static void reflect(TypeBuilder<KorbloAds>& t);
};

class KorbloAds1 : public Component {
public:
    // The most recently created one.
    static inline thread_local KorbloAds1* instance = nullptr;

    void ShowAd(std::string zone);
    // Freezes game time for one frame, then restores the scale it found.
    Task WaitForAd();

    void awake() override { instance = this; }
    void on_destroy() override {
        if (instance == this) instance = nullptr;
    }

    static void reflect(TypeBuilder<KorbloAds1>& t);
};

}  // namespace hs

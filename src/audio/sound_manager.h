// SoundManager: the one long-lived player of sound effects. Every cue names an effect by
// its place in the clip lists and plays it on one of two channels: SoundGame layers
// one-shots, SoundGun holds the one continuous sound (gun fire, the tally's counting).
// The first manager to wake survives scene changes; a later one removes its own object.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

class SoundManager : public Component {
public:
    // The single instance, or nullptr; callers skip their sound when it is empty.
    static inline thread_local SoundManager* Sound = nullptr;

    std::vector<std::string> audioSound;       // effects by index: entry 0 click ... 13 gun style 4
    std::vector<std::string> soundChickendie;  // chicken deaths, one picked at random
    std::vector<std::string> soundPlayerDie;   // craft deaths, one picked at random
    Ref<AudioSource> SoundGame;                // overlapping one-shots
    Ref<AudioSource> SoundGun;                 // one continuous sound at a time

    void Sound_ClickButton() { one_shot(0); }
    void Sound_Victory() { one_shot(1); }
    void Sound_Defeat() { one_shot(2); }
    void Sound_Rocket() { one_shot(3); }
    void Sound_DropBoom() { one_shot(4); }
    void Sound_BossDie() { one_shot(5); }
    void Sound_Timecount() { set_and_start(6); }
    void Sound_TakeItem() { one_shot(7); }
    void Sound_GunStype1() { set_and_start(8); }
    void Sound_GunStype2() { set_and_start(9); }
    void Sound_GunStype3() { set_and_start(10); }
    void Sound_StoneDestroy() { one_shot(11); }
    void Sound_BonusHealth() { one_shot(12); }
    void Sound_GunStype4() { set_and_start(13); }
    void Sound_PlayerDie();
    // Changes SoundGame's pitch for good: every later effect on it keeps this pitch.
    void Sound_ChickenDie();

    // Mute keeps both channels running, so a looping gun sound is heard again at once.
    void SoundOn() { set_mute(false); }
    void SoundOff() { set_mute(true); }

    void awake() override;
    void start() override;
    void on_destroy() override;

    static void reflect(TypeBuilder<SoundManager>& t);

private:
    void one_shot(std::size_t entry);
    void set_and_start(std::size_t entry);
    void one_shot_any(const std::vector<std::string>& clips);
    void set_mute(bool mute);
};

}  // namespace hs

/*
 * Turns each sound cue into a clip looked up by index or drawn at random, and plays it on one of
 * two audio channels. The manager that wins the claim in awake becomes the shared Sound instance,
 * start then applies the player's saved sound switch to both channels, and on_destroy gives the
 * place up. A missing channel or clip makes a cue do nothing, so callers need no checks of their
 * own beyond Sound being set.
 */
#include "audio/sound_manager.h"

#include "audio/lasting_manager.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace hs {

void SoundManager::reflect(TypeBuilder<SoundManager>& t) {
    // Wakes before every other component of a scene, so that the guns of a level opened
    // directly find the manager when they start their sound.
    t.order(-200);  // before the run state (-100)
    t.field("audioSound", &SoundManager::audioSound);
    t.field("soundChickendie", &SoundManager::soundChickendie);
    t.field("soundPlayerDie", &SoundManager::soundPlayerDie);
    t.field("SoundGame", &SoundManager::SoundGame);
    t.field("SoundGun", &SoundManager::SoundGun);
    t.operation("Sound_ClickButton", &SoundManager::Sound_ClickButton);
    t.operation("Sound_Victory", &SoundManager::Sound_Victory);
    t.operation("Sound_Defeat", &SoundManager::Sound_Defeat);
    t.operation("Sound_Rocket", &SoundManager::Sound_Rocket);
    t.operation("Sound_DropBoom", &SoundManager::Sound_DropBoom);
    t.operation("Sound_BossDie", &SoundManager::Sound_BossDie);
    t.operation("Sound_Timecount", &SoundManager::Sound_Timecount);
    t.operation("Sound_TakeItem", &SoundManager::Sound_TakeItem);
    t.operation("Sound_GunStype1", &SoundManager::Sound_GunStype1);
    t.operation("Sound_GunStype2", &SoundManager::Sound_GunStype2);
    t.operation("Sound_GunStype3", &SoundManager::Sound_GunStype3);
    t.operation("Sound_StoneDestroy", &SoundManager::Sound_StoneDestroy);
    t.operation("Sound_BonusHealth", &SoundManager::Sound_BonusHealth);
    t.operation("Sound_GunStype4", &SoundManager::Sound_GunStype4);
    t.operation("Sound_PlayerDie", &SoundManager::Sound_PlayerDie);
    t.operation("Sound_ChickenDie", &SoundManager::Sound_ChickenDie);
    t.operation("SoundOn", &SoundManager::SoundOn);
    t.operation("SoundOff", &SoundManager::SoundOff);
}

void SoundManager::awake() {
    if (!claim_lasting(Sound, *this)) return;
    // The highest index a cue uses is 13, hence 14 entries. A shorter list only warns here: with
    // 12 clips, entries 12 and 13 stay silent.
    if (audioSound.size() < 14 || soundChickendie.empty() || soundPlayerDie.empty())
        HS_WARN("%s: SoundManager needs 14 effects and a clip in each death list", object().path().c_str());
}

void SoundManager::start() {
    if (Sound != this) return;
    // Any stored value other than 1 mutes both channels.
    if (keys::read(engine().prefs(), keys::Sound) == 1) SoundOn();
    else SoundOff();
}

void SoundManager::on_destroy() {
    // A duplicate is destroyed while the survivor still holds Sound, so only the holder may clear
    // it.
    if (Sound == this) Sound = nullptr;
}

void SoundManager::Sound_PlayerDie() { one_shot_any(soundPlayerDie); }

void SoundManager::Sound_ChickenDie() {
    // The pitch moves by up to 7 percent either way, and does so even when the death list is
    // empty.
    if (AudioSource* game = SoundGame.get()) game->set_pitch(engine().random.range(0.93f, 1.07f));
    one_shot_any(soundChickendie);
}

void SoundManager::one_shot(std::size_t entry) {
    AudioSource* game = SoundGame.get();
    if (game && entry < audioSound.size()) game->play_one_shot(std::string_view(audioSound[entry]));
}

// Replaces whatever SoundGun held and plays the new clip from its beginning.
void SoundManager::set_and_start(std::size_t entry) {
    AudioSource* gun = SoundGun.get();
    // Leaving before set_clip lets the current sound carry on when the entry is out of range.
    if (!gun || entry >= audioSound.size()) return;
    gun->set_clip(audioSound[entry]);
    gun->play();
}

void SoundManager::one_shot_any(const std::vector<std::string>& clips) {
    AudioSource* game = SoundGame.get();
    if (!game || clips.empty()) return;
    // The pick is used directly as an index, so this relies on range leaving out its upper bound:
    // three clips give 0, 1 or 2.
    int pick = engine().random.range(0, static_cast<int>(clips.size()));
    game->play_one_shot(std::string_view(clips[static_cast<std::size_t>(pick)]));
}

void SoundManager::set_mute(bool mute) {
    if (AudioSource* game = SoundGame.get()) game->set_mute(mute);
    if (AudioSource* gun = SoundGun.get()) gun->set_mute(mute);
}

}  // namespace hs

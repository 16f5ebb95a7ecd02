/*
 * Helpers through which a result screen keeps its counts in label texts and drives sound, music
 * and adverts. A missing label, manager or channel makes a call do nothing, or makes read return
 * 0.
 */
#include "results/tally.h"

#include <charconv>
#include <string>

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace hs::tally {

int read(const Ref<Text>& label) {
    if (!label) return 0;
    const std::string& s = label->text();
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text has to parse: "120" gives 120, while "+60", "12a", an empty text or a number
    // too large for int gives 0.
    return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

void write(const Ref<Text>& label, int value) {
    if (label) label->set_text(std::to_string(value));
}

void show(const Ref<Text>& label) {
    if (label) label->object().show();
}

void start_counting_sound() {
    if (SoundManager::Sound) SoundManager::Sound->Sound_Timecount();
}

void stop_counting_sound() {
    // This stops the channel, not one particular sound, so anything else playing on SoundGun ends
    // too.
    if (SoundManager::Sound && SoundManager::Sound->SoundGun) SoundManager::Sound->SoundGun->stop();
}

void stop_channels() {
    if (!SoundManager::Sound) return;
    if (SoundManager::Sound->SoundGun) SoundManager::Sound->SoundGun->stop();
    if (SoundManager::Sound->SoundGame) SoundManager::Sound->SoundGame->stop();
}

void stop_music() {
    if (MusicManager::Music && MusicManager::Music->MusicBG) MusicManager::Music->MusicBG->stop();
}

void level_music() {
    if (MusicManager::Music) MusicManager::Music->Music_Level();
}

void interstitial(Engine& engine) {
    if (engine.services().adverts) engine.services().adverts->request_interstitial();
}

}  // namespace hs::tally

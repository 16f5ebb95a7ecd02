/*
 * Steps and shows the counting labels and guards the calls into the sound, music and advert
 * services. The labels themselves hold the count, so a caller reads them, passes the numbers to
 * the count-up, and repeats next frame until it returns false.
 */
#include "ui/tally.h"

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
    // The whole text must parse: "12a" stops early and gives 0, as do an empty text and a number
    // too large for int.
    return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

void write(const Ref<Text>& label, int value) {
    if (label) label->set_text(std::to_string(value));
}

void show(const Ref<Text>& label) {
    if (label) label->object().show();
}

bool count_score_then_time(const Ref<Text>& score_label, const Ref<Text>& time_label, int score, int time,
                           int shown_score, int shown_time, bool time_counts) {
    if (shown_score < score) {
        write(score_label, shown_score + step(score, 50));
        return true;
    }
    if (shown_time < time && time_counts) {
        // The last score step can overshoot: 1230 climbs by 24 through 1224 to 1248, so the exact
        // total is put back here.
        write(score_label, score);
        show(time_label);
        // Below 50 the division gives 0, which would leave the count running forever, so the step
        // is 1; a time of 120 steps by 2.
        write(time_label, shown_time + (time >= 50 ? time / 50 : 1));
        return true;
    }
    return false;
}

void start_counting_sound() {
    if (SoundManager::Sound) SoundManager::Sound->Sound_Timecount();
}

void stop_counting_sound() {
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

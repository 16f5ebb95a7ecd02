#include "keys/keys.h"

namespace hs {

int campaign_level(std::string_view scene) {
    constexpr std::string_view prefix = "Level";
    constexpr int kLast = 32;
    if (!scene.starts_with(prefix)) return 0;
    std::string_view digits = scene.substr(prefix.size());
    if (digits.empty() || digits.size() > 2 || digits.front() == '0') return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= kLast ? n : 0;
}

void remember_opened_level(Preferences& p, std::string_view scene) {
    if (int n = campaign_level(scene)) keys::write(p, keys::Level, n - 1);
}

void write_endless_snapshot(Preferences& p, const EndlessSnapshot& s) {
    keys::write(p, keys::SaveScore, s.score);
    keys::write(p, keys::SaveTime, s.time);
    keys::write(p, keys::SaveWave, s.wave);
    keys::write(p, keys::SavePower, s.power);
    keys::write(p, keys::SaveHealth, s.health);
    keys::write(p, keys::SaveRocket, s.rocket);
    keys::write(p, keys::SaveStype, s.stype);
}

void reset_endless_snapshot(Preferences& p, bool also_continue_flag) {
    write_endless_snapshot(p, EndlessSnapshot{});
    if (also_continue_flag) keys::write(p, keys::SaveKorbloADS, 0);
}

bool endless_snapshot_resumable(const Preferences& p) {
    return keys::read(p, keys::SaveScore) != 0 && keys::read(p, keys::SaveHealth) >= 0;
}

}  // namespace hs

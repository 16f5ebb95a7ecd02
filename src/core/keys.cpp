/*
 * Saves an endless run as separate preference values, clears it by writing a default snapshot over
 * it, and tells whether a saved run can be resumed.
 */
#include "core/keys.h"

namespace hs {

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
    // Health 0 still counts as resumable; a score of 0 or negative health does not.
    return keys::read(p, keys::SaveScore) != 0 && keys::read(p, keys::SaveHealth) >= 0;
}

}  // namespace hs

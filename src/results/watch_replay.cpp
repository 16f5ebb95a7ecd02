#include "results/watch_replay.h"

#include <string>

#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "ui/click_cue.h"

namespace hs {

namespace {

// The level the shop is for: "Level" and the picked index + 1, or the endless level.
std::string shop_level(Engine& e) {
    if (keys::read(e.prefs(), keys::EndLess) != 0) return "Level40";
    return "Level" + std::to_string(keys::read(e.prefs(), keys::Level) + 1);
}

}  // namespace

void WatchReplay::reflect(TypeBuilder<WatchReplay>& t) {
    t.field("bestOfLevel", &WatchReplay::bestOfLevel);
    t.operation("OnClick_WatchReplay", &WatchReplay::OnClick_WatchReplay);
}

bool WatchReplay::available() const {
    Replays* r = engine().services().replays.get();
    if (!r) return false;
    return bestOfLevel ? r->has_best_run(shop_level(engine())) : r->has_last_run();
}

// The button's face: shown and pressable only while there is a run to watch.
void WatchReplay::show_if_available() {
    const bool on = available();
    for (auto& c : object().components())
        if (auto* b = dynamic_cast<Button*>(c.get())) b->interactable = on;
    for (SceneObject* ch : object().children()) ch->set_shown(on);
}

void WatchReplay::on_enable() { show_if_available(); }

// The shop's level may change while it is up (another level picked): looked at again twice a second.
void WatchReplay::update() {
    if (engine().time.frame % 30 == 0) show_if_available();
}

void WatchReplay::OnClick_WatchReplay() {
    Replays* r = engine().services().replays.get();
    if (!r || !available()) return;
    click_cue();
    if (bestOfLevel) r->watch_best_run(shop_level(engine()));
    else r->watch_last_run();
}

}  // namespace hs

#include "results/back_key_in_level.h"

#include "platform/engine.h"
#include "platform/input.h"
#include "results/defeat.h"
#include "results/victory.h"
#include "screens/before_play.h"
#include "screens/play_scenes.h"

namespace hs {

namespace {

template <class T>
bool on_screen(const Ref<T>& r) {
    return r && r->object().active();
}

// Clicks the button as a tap would, so its own handlers run; a hidden or disabled one is
// left alone.
void press(const Ref<Button>& b) {
    if (on_screen(b) && b->interactable) b->click();
}

}  // namespace

void BackKeyInLevel::reflect(TypeBuilder<BackKeyInLevel>& t) {
    t.field("shopPause", &BackKeyInLevel::shopPause);
    t.field("shopReplay", &BackKeyInLevel::shopReplay);
    t.field("pause", &BackKeyInLevel::pause);
    t.field("victory", &BackKeyInLevel::victory);
    t.field("defeat", &BackKeyInLevel::defeat);
    t.field("btn_Pause", &BackKeyInLevel::btn_Pause);
    t.operation("OnBack", &BackKeyInLevel::OnBack);
}

void BackKeyInLevel::update() {
    if (engine().input().back_pressed()) OnBack();
}

// From the top down: the first screen that is shown takes the key.
void BackKeyInLevel::OnBack() {
    for (const Ref<BeforePlay>* ref : {&shopPause, &shopReplay}) {
        if (!on_screen(*ref)) continue;
        BeforePlay& shop = **ref;
        if (SceneObject* bonus = shop.panel_BonusGOLD.get(); bonus && bonus->active())
            shop.OnClick_CloseBonusGOLD();
        else
            press(shop.btn_Back);
        return;
    }
    if (on_screen(pause)) {
        press(pause->btn_Resume);
        return;
    }
    if (on_screen(victory)) {
        press(victory->btn_Back);
        return;
    }
    if (on_screen(defeat)) {
        press(defeat->btn_Back);
        return;
    }
    press(btn_Pause);
}

}  // namespace hs

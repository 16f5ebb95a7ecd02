/*
 * Turns a button press or the back key into a panel change, a scene change or both. The first
 * depends on leaveTheApplication and the second on sceneName, tested independently, so one press
 * can do both.
 */
#include "screens/escape_event.h"

#include "platform/engine.h"
#include "platform/input.h"
#include "ui/hand_off.h"

namespace hs {

void EscapeEvent::reflect(TypeBuilder<EscapeEvent>& t) {
    t.field("sceneName", &EscapeEvent::sceneName);
    t.field("dialog_load", &EscapeEvent::dialog_load);
    t.field("leaveTheApplication", &EscapeEvent::leaveTheApplication);
    t.operation("OnClick", &EscapeEvent::OnClick);
}

void EscapeEvent::OnClick() {
    if (leaveTheApplication)
        if (SceneObject* d = dialog_load.get()) d->show();
    if (!sceneName.empty()) hand_off(engine(), sceneName);
}

void EscapeEventBack::reflect(TypeBuilder<EscapeEventBack>& t) {
    t.field("sceneName", &EscapeEventBack::sceneName);
    t.field("Map_GameObject", &EscapeEventBack::Map_GameObject);
    t.field("Panel", &EscapeEventBack::Panel);
    t.field("btn_BackMain", &EscapeEventBack::btn_BackMain);
    t.field("leaveTheApplication", &EscapeEventBack::leaveTheApplication);
    t.operation("OnClick", &EscapeEventBack::OnClick);
}

void EscapeEventBack::on_enable() {
    if (SceneObject* m = Map_GameObject.get()) m->hide();
}

void EscapeEventBack::update() {
    // The key takes the same route as a button press, so the two cannot drift apart.
    if (engine().input().back_pressed()) OnClick();
}

void EscapeEventBack::OnClick() {
    // Done first and unconditionally, so a pause does not outlast the press even when neither a
    // swap nor a scene change follows.
    engine().time.time_scale = 1;
    if (leaveTheApplication) {
        if (SceneObject* p = Panel.get()) p->hide();
        if (SceneObject* m = Map_GameObject.get()) m->show();
        if (SceneObject* b = btn_BackMain.get()) b->show();
    }
    if (!sceneName.empty()) hand_off(engine(), sceneName);
}

}  // namespace hs

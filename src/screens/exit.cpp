/*
 * Wires the confirmation's two buttons to quitting and cancelling; quitting goes through the
 * device service if there is one, otherwise through the engine.
 */
#include "screens/exit.h"

#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "ui/click_cue.h"

namespace hs {

void Exit::reflect(TypeBuilder<Exit>& t) {
    t.field("btn_Yes", &Exit::btn_Yes);
    t.field("btn_No", &Exit::btn_No);
    t.field("panel_Exit", &Exit::panel_Exit);
    t.field("GameObjectMain", &Exit::GameObjectMain);
    t.operation("Quit", &Exit::Quit);
    t.operation("OnClick_No", &Exit::OnClick_No);
    t.operation("OnClick_Exit", &Exit::OnClick_Exit);
}

void Exit::awake() {
    // The listeners test this Ref, so a press after the component is gone does nothing.
    Ref<Exit> self(this);
    if (btn_Yes) btn_Yes->add_listener([self] { if (self) self->Quit(); });
    if (btn_No) btn_No->add_listener([self] { if (self) self->OnClick_No(); });
}

// No cue: the application is gone before it would be heard.
void Exit::Quit() {
    Engine& e = engine();
    // Comes before both ways out, as nothing after the quit call can be relied on to run.
    e.prefs().flush();
    if (e.services().device) e.services().device->quit();
    else e.request_quit();
}

void Exit::OnClick_No() {
    click_cue();
    if (SceneObject* p = panel_Exit.get()) p->hide();
    if (SceneObject* m = GameObjectMain.get()) m->show();
}

}  // namespace hs

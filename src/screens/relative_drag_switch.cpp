/*
 * Keeps a two-faced switch in step with one stored preference, 1 for on and 0 for off. The code
 * shows and hides just the on face; hiding it uncovers the off face, which then takes the next
 * press.
 */
#include "screens/relative_drag_switch.h"

#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "ui/click_cue.h"

namespace hs {

void RelativeDragSwitch::reflect(TypeBuilder<RelativeDragSwitch>& t) {
    t.field("btn_RelativeDragOn", &RelativeDragSwitch::btn_RelativeDragOn);
    t.field("btn_RelativeDragOff", &RelativeDragSwitch::btn_RelativeDragOff);
    t.operation("OnClick_RelativeDragOn", &RelativeDragSwitch::OnClick_RelativeDragOn);
    t.operation("OnClick_RelativeDragOff", &RelativeDragSwitch::OnClick_RelativeDragOff);
}

void RelativeDragSwitch::awake() {
    // The listeners hold this Ref and test it on each press, so a press after the component is
    // gone does nothing.
    Ref<RelativeDragSwitch> self(this);
    auto bind = [&](const Ref<Button>& b, void (RelativeDragSwitch::*op)()) {
        if (b) b->add_listener([self, op] { if (self) (self.get()->*op)(); });
    };
    bind(btn_RelativeDragOn, &RelativeDragSwitch::OnClick_RelativeDragOn);
    bind(btn_RelativeDragOff, &RelativeDragSwitch::OnClick_RelativeDragOff);
}

void RelativeDragSwitch::on_enable() {
    // Any stored value other than 1 shows as off.
    set_shown(btn_RelativeDragOn, keys::read(engine().prefs(), keys::RelativeDrag) == 1);
}

void RelativeDragSwitch::OnClick_RelativeDragOn() {
    click_cue();
    set_shown(btn_RelativeDragOn, false);
    keys::write(engine().prefs(), keys::RelativeDrag, 0);
}

void RelativeDragSwitch::OnClick_RelativeDragOff() {
    click_cue();
    set_shown(btn_RelativeDragOn, true);
    keys::write(engine().prefs(), keys::RelativeDrag, 1);
}

}  // namespace hs

// RelativeDragSwitch: the settings panel's 相对拖动 switch. On, a press anywhere on the field
// below the heads-up strip moves the craft by the finger's motion; off (the default), the craft
// goes to the finger that grabs it. Kept in the preference "RelativeDrag"; the craft reads it
// when a level starts. Its on face lies over its off face, as the panel's other switches.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class RelativeDragSwitch : public Component {
public:
    Ref<Button> btn_RelativeDragOn, btn_RelativeDragOff;

    void OnClick_RelativeDragOn();   // turns it off
    void OnClick_RelativeDragOff();  // turns it on

    void awake() override;
    void on_enable() override;  // the panel opened: the face shows the stored setting

    static void reflect(TypeBuilder<RelativeDragSwitch>& t);
};

}  // namespace hs

// Keys and pads: the marker for the button a screen's focus starts on.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

// Put on a button's object in scene or template data, it names the obvious next step of its
// screen (Next on a won level, Resume on a pause panel). When the focus is chosen anew (a
// screen opens, a panel covers the focused button) a reachable marked button comes before the
// first in reading order; one that is shown later, as result screens reveal their buttons
// after the count, takes the focus once, in the frame it appears.
class DefaultFocus : public Component {
public:
    void on_enable() override;
    void on_disable() override;

    static void reflect(TypeBuilder<DefaultFocus>&) {}
};

}  // namespace hs

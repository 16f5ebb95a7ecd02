// The back key as a player means it: it presses the button that goes back from what is on
// top, the reachable button marked with the shortcut "back" (a panel's close or cancel, the
// screen's own back button). Panels stacked over a screen therefore close one at a time, and
// each close runs that button's own handler. When no such button can be pressed, nothing.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

class BackShortcut : public Component {
public:
    void update() override;

    static void reflect(TypeBuilder<BackShortcut>& t);
};

}  // namespace hs

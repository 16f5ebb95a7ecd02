// Exit: the main menu's exit confirmation. Yes quits at once (the preferences are written
// to disk first); No puts the menu back.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class Exit : public Component {
public:
    Ref<Button> btn_Yes, btn_No;
    ObjectRef panel_Exit;
    ObjectRef GameObjectMain;  // the menu's content, shown again on cancel

    void Quit();
    void OnClick_No();
    void OnClick_Exit() { OnClick_No(); }

    void awake() override;

    static void reflect(TypeBuilder<Exit>& t);
};

}  // namespace hs

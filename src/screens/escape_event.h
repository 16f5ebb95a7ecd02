// Back navigation. EscapeEvent serves a button: it may show a dialog and change scene.
// EscapeEventBack also answers the device's back key (Escape on the desktop): it un-pauses,
// may swap a panel back for the screen under it, and may change scene.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

class EscapeEvent : public Component {
public:
    std::string sceneName;  // empty: no scene change
    ObjectRef dialog_load;
    bool leaveTheApplication = false;

    void OnClick();

    static void reflect(TypeBuilder<EscapeEvent>& t);
};

class EscapeEventBack : public Component {
public:
    std::string sceneName;  // empty: no scene change
    ObjectRef Map_GameObject;  // hidden while this is active, shown again by OnClick
    ObjectRef Panel;           // hidden by OnClick
    ObjectRef btn_BackMain;    // may be absent
    bool leaveTheApplication = false;

    void OnClick();

    void on_enable() override;
    void update() override;

    static void reflect(TypeBuilder<EscapeEventBack>& t);
};

}  // namespace hs

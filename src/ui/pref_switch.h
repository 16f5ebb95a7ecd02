// The settings panel's switches. PrefSwitch: one on/off row kept in an int preference (1 = on).
// Its on face lies over its off face; a press plays the click cue, turns the face over, stores
// the new value and tells its listeners (the menu turns the sound or music channel with it).
// LanguageSwitch: one button that names the current language; a press switches to the next.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class PrefSwitch : public Component {
public:
    std::string key;            // the preference, 1 = on
    bool onWhenAbsent = false;  // what a key the store lacks means (sound, music and vibration start on)
    Ref<Button> btn_On, btn_Off;

    bool on() const;
    void OnClick_On();   // turns it off
    void OnClick_Off();  // turns it on
    // Called with the new state after every press.
    void add_listener(std::function<void(bool on)> listener);

    void awake() override;
    void on_enable() override;  // the panel opened: the face shows the stored value

    static void reflect(TypeBuilder<PrefSwitch>& t);

private:
    void turn(bool on);
    std::vector<std::function<void(bool)>> listeners_;
};

class LanguageSwitch : public Component {
public:
    Ref<Button> btn_Language;
    Ref<Text> text_Language;  // the current language's own name ("中文", "English")

    void OnClick_Language();

    void awake() override;
    void on_enable() override;
    void update() override;  // follows a switch made elsewhere (a script, another screen)

    static void reflect(TypeBuilder<LanguageSwitch>& t);

private:
    void show_name();
    unsigned shown_revision_ = ~0u;
};

}  // namespace hs

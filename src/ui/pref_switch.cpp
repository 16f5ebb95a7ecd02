/*
 * Runs two kinds of settings switch. PrefSwitch reads its state from the preference store whenever
 * it is asked and sends both buttons through turn. LanguageSwitch steps through kLanguages and
 * compares text table revisions to know when its label is out of date.
 */
#include "ui/pref_switch.h"

#include <iterator>
#include <utility>

#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/text_table.h"
#include "ui/click_cue.h"

namespace hs {

void PrefSwitch::reflect(TypeBuilder<PrefSwitch>& t) {
    t.field("key", &PrefSwitch::key);
    t.field("onWhenAbsent", &PrefSwitch::onWhenAbsent);
    t.field("btn_On", &PrefSwitch::btn_On);
    t.field("btn_Off", &PrefSwitch::btn_Off);
    t.operation("OnClick_On", &PrefSwitch::OnClick_On);
    t.operation("OnClick_Off", &PrefSwitch::OnClick_Off);
}

void PrefSwitch::awake() {
    // The listeners hold a Ref rather than a bare this, so a press after the component is gone
    // does nothing.
    Ref<PrefSwitch> self(this);
    if (btn_On) btn_On->add_listener([self] { if (self) self->OnClick_On(); });
    if (btn_Off) btn_Off->add_listener([self] { if (self) self->OnClick_Off(); });
}

// Only a stored 1 counts as on; any other number reads as off.
bool PrefSwitch::on() const { return engine().prefs().get_int(key, onWhenAbsent ? 1 : 0) == 1; }

void PrefSwitch::on_enable() { set_shown(btn_On, on()); }

void PrefSwitch::OnClick_On() { turn(false); }
void PrefSwitch::OnClick_Off() { turn(true); }

void PrefSwitch::add_listener(std::function<void(bool)> listener) { listeners_.push_back(std::move(listener)); }

// The value is stored before the listeners run, so one that calls on() already sees the new state.
void PrefSwitch::turn(bool on) {
    click_cue();
    set_shown(btn_On, on);
    engine().prefs().set_int(key, on ? 1 : 0);
    for (auto& listener : listeners_) listener(on);
}

void LanguageSwitch::reflect(TypeBuilder<LanguageSwitch>& t) {
    t.field("btn_Language", &LanguageSwitch::btn_Language);
    t.field("text_Language", &LanguageSwitch::text_Language);
    t.operation("OnClick_Language", &LanguageSwitch::OnClick_Language);
}

void LanguageSwitch::awake() {
    Ref<LanguageSwitch> self(this);
    if (btn_Language) btn_Language->add_listener([self] { if (self) self->OnClick_Language(); });
}

void LanguageSwitch::on_enable() { show_name(); }

void LanguageSwitch::update() {
    if (shown_revision_ != engine().texts().revision()) show_name();
}

// The languages take turns in their list's order.
void LanguageSwitch::OnClick_Language() {
    click_cue();
    const auto now = static_cast<std::size_t>(engine().texts().language());
    // The language's enum value serves as its index in kLanguages, so the two orders must agree.
    // The remainder wraps the last one to the first: with two languages, 1 gives 2 % 2 = 0.
    engine().set_language(kLanguages[(now + 1) % std::size(kLanguages)]);
    show_name();
}

void LanguageSwitch::show_name() {
    const TextTable& texts = engine().texts();
    // Remembering the revision keeps update from setting the label again until the texts change.
    shown_revision_ = texts.revision();
    if (text_Language) text_Language->set_text(texts.language_name(texts.language()));
}

}  // namespace hs

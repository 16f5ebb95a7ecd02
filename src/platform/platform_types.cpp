/*
 * Calls the contact, UI, visual and audio registration functions in turn, keeping no state itself.
 */
#include "platform/platform_types.h"

#include "platform/audio.h"
#include "platform/contacts.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace hs {

void register_platform_types() {
    register_contact_types();
    register_ui_types();
    register_visual_types();
    register_audio_types();
}

}  // namespace hs

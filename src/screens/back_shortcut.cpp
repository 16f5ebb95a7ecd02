/*
 * Consumes the back key only if a "back" button was really pressed, leaving it untouched
 * otherwise.
 */
#include "screens/back_shortcut.h"

#include "platform/engine.h"
#include "platform/input.h"

namespace hs {

void BackShortcut::reflect(TypeBuilder<BackShortcut>&) {}

void BackShortcut::update() {
    Input& in = engine().input();
    if (in.back_pressed() && in.press_shortcut("back")) in.take_back();
}

}  // namespace hs

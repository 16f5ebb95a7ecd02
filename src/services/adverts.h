// Interstitial and banner adverts, asked of the engine's advert service. Without one (a
// platform that shows none) each request is skipped.
#pragma once

#include "platform/engine.h"
#include "platform/services.h"

namespace hs {

inline void request_interstitial(Engine& engine) {
    if (auto& ads = engine.services().adverts) ads->request_interstitial();
}
inline void show_banner(Engine& engine) {
    if (auto& ads = engine.services().adverts) ads->show_banner();
}
inline void hide_banner(Engine& engine) {
    if (auto& ads = engine.services().adverts) ads->hide_banner();
}

}  // namespace hs

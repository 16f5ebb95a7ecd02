// The phone's services on the desktop, all in one call for the SDL app:
//
//     engine = std::make_unique<Engine>(cfg, std::move(audio), std::make_unique<Services>());
//     engine->services() = std::move(*desktop::make_desktop_services(*engine, data_dir, capture));
//     const desktop::Overlay* overlay = desktop::desktop_overlay(engine->services());
//
// What each stand-in does and which files it writes in the data folder is in
// docs/desktop-services.md.
#pragma once

#include <memory>
#include <string>

#include "backends/desktop/overlay.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace hs::desktop {

// Every service as a desktop stand-in, writing into data_dir (host.log, analytics.log,
// services.log, leaderboards.json; a shared picture stays where the game saved it); `capture` becomes Services::capture as it
// is. Adds the object "DesktopServices", kept across scenes, whose component moves the
// stand-ins on once a frame: the simulated adverts count down and pay, downloads advance.
std::unique_ptr<Services> make_desktop_services(Engine& engine, const std::string& data_dir,
                                                std::unique_ptr<ScreenCapture> capture);

// What the stand-ins do once a step, on the host's clock: the simulated adverts count down
// and pay, the overlay's cards count down, downloads advance. The "DesktopServices" object
// calls it every frame; while a card freezes the game, CardFreeze calls it instead.
void tick_desktop_services(Services& services);

// What the stand-ins show over the game (draw it as overlay.h says), or nullptr when the
// services are not the desktop's. The pointer holds as long as the services do.
const Overlay* desktop_overlay(const Services& services);
Overlay* desktop_overlay(Services& services);

}  // namespace hs::desktop

// The phone's device services on an SDL desktop: vibration as a game controller's rumble
// (logged when no controller is plugged in), keep-awake as the screensaver switched off,
// quitting through the engine, and web addresses opened in the desktop's browser.
#pragma once

#include <string>
#include <string_view>

#include "backends/desktop/service_log.h"
#include "platform/engine.h"
#include "platform/services.h"

struct _SDL_GameController;

namespace hs::desktop {

class SdlDevice : public Device {
public:
    SdlDevice(Engine& engine, std::string log_path);
    ~SdlDevice() override;
    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    void vibrate() override;
    void set_keep_awake(bool keep) override;
    // The pixel size of the game's window (what a capture holds), else of the display.
    ScreenSize screen_size() const override;
    void quit() override;

private:
    _SDL_GameController* controller();

    Engine& engine_;
    ServiceLog log_;
    _SDL_GameController* pad_ = nullptr;
    bool pads_started_ = false;
    bool keep_awake_ = false;
};

// http(s) addresses only (UrlOpener refuses the rest before they get here).
class SdlUrlOpener : public UrlOpener {
public:
    explicit SdlUrlOpener(std::string log_path) : log_("url", std::move(log_path)) {}

protected:
    bool launch(std::string_view url) override;

private:
    ServiceLog log_;
};

}  // namespace hs::desktop

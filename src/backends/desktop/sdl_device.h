// The phone's device services on an SDL desktop: vibration as a game controller's rumble
// (logged when no controller is plugged in), keep-awake as the screensaver switched off,
// quitting through the engine, and web addresses opened in the desktop's browser.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backends/desktop/overlay.h"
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

// http(s) addresses only (UrlOpener refuses the rest before they get here). On the desktop the
// address goes to the desktop's opener (xdg-open) as a child process whose input and output are
// /dev/null, so nothing it or the browser prints reaches the game's log; its exit status is
// looked at each frame (poll): 0 is logged as opened, anything else is logged as an error and
// shown as a short notice (无法打开浏览器). In the browser the page opens it (SDL_OpenURL).
class SdlUrlOpener : public UrlOpener {
public:
    SdlUrlOpener(std::shared_ptr<Overlay> overlay, std::string log_path,
                 std::vector<std::string> opener = {"xdg-open"})
        : overlay_(std::move(overlay)), log_("url", std::move(log_path)), opener_(std::move(opener)) {}

    // Once a frame: openers that have ended are heard.
    void poll();
    bool pending() const { return !running_.empty(); }

protected:
    bool launch(std::string_view url) override;

private:
    struct Running {
        int pid;
        std::string url;
    };
    void failed(const std::string& url, const std::string& why);

    std::shared_ptr<Overlay> overlay_;
    ServiceLog log_;
    std::vector<std::string> opener_;
    std::vector<Running> running_;
};

}  // namespace hs::desktop

#include "backends/desktop/sdl_device.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#endif

namespace hs::desktop {

namespace {

constexpr Uint16 kRumbleStrength = 0xC000;
constexpr Uint32 kRumbleMs = 400;  // about a phone's default buzz
constexpr Uint32 kWindowIdsToTry = 8;
constexpr double kUrlNoticeSeconds = 3;

// The game opens one window; the one with the focus, else the first there is.
SDL_Window* game_window() {
    if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
    for (Uint32 id = 1; id <= kWindowIdsToTry; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

#ifdef __EMSCRIPTEN__
// A phone's screen dims and locks after a while without a touch; in the browser the page asks
// for a screen wake lock while a level plays. The browser drops the lock when the page is hidden,
// so it is asked for again each time the page shows while it is still wanted.
EM_JS(void, page_keep_awake, (int keep), {
    const page = Module.henstormWake || (Module.henstormWake = {wanted: false, lock: null});
    const ask = () => {
        if (!page.wanted || page.lock || !navigator.wakeLock) return;
        navigator.wakeLock.request('screen').then(lock => {
            page.lock = lock;
            lock.addEventListener('release', () => { page.lock = null; });
            if (!page.wanted) lock.release();
        }).catch(() => {});  // refused (no permission, page hidden): the screen may dim
    };
    if (!page.listening) {
        page.listening = true;
        document.addEventListener('visibilitychange', () => {
            if (document.visibilityState === 'visible') ask();
        });
    }
    page.wanted = !!keep;
    if (keep) ask();
    else if (page.lock) page.lock.release();
});
#endif

}  // namespace

// SDL keeps the screensaver off while it runs; a phone sleeps unless asked not to, so the
// desktop starts with the screensaver allowed and the game switches it off for play.
SdlDevice::SdlDevice(Engine& engine, std::string log_path)
    : engine_(engine), log_("device", std::move(log_path)) {
    SDL_EnableScreenSaver();
}

SdlDevice::~SdlDevice() {
    if (pad_) SDL_GameControllerClose(pad_);
    if (pads_started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The first game controller plugged in, opened on first use; reopened after it is pulled out.
SDL_GameController* SdlDevice::controller() {
    if (pad_ && SDL_GameControllerGetAttached(pad_)) return pad_;
    if (pad_) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
    }
    if (!pads_started_) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
        pads_started_ = true;
    }
    for (int i = 0, n = SDL_NumJoysticks(); i < n && !pad_; ++i)
        if (SDL_IsGameController(i)) pad_ = SDL_GameControllerOpen(i);
    return pad_;
}

void SdlDevice::vibrate() {
#ifdef __EMSCRIPTEN__
    // A phone's browser buzzes the phone itself; elsewhere (no vibration motor) a pad may rumble.
    if (emscripten_vibrate(static_cast<int>(kRumbleMs)) == EMSCRIPTEN_RESULT_SUCCESS) {
        log_.info("vibrate: the page's vibration");
        return;
    }
#endif
    SDL_GameController* pad = controller();
    if (!pad) {
        log_.info("vibrate (no game controller to rumble)");
        return;
    }
    const char* name = SDL_GameControllerName(pad);
    if (SDL_GameControllerRumble(pad, kRumbleStrength, kRumbleStrength, kRumbleMs) == 0)
        log_.info(std::string("vibrate: rumble on ") + (name ? name : "the game controller"));
    else
        log_.info(std::string("vibrate: ") + (name ? name : "the game controller") + " cannot rumble (" +
                  SDL_GetError() + ")");
}

void SdlDevice::set_keep_awake(bool keep) {
    if (keep == keep_awake_) return;
    keep_awake_ = keep;
#ifdef __EMSCRIPTEN__
    page_keep_awake(keep ? 1 : 0);
#endif
    if (keep)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
    log_.info(keep ? "keep awake: screensaver off" : "keep awake ended: screensaver allowed");
}

Device::ScreenSize SdlDevice::screen_size() const {
    ScreenSize size;
    if (SDL_Window* w = game_window()) {
        if (SDL_Renderer* r = SDL_GetRenderer(w);
            r && SDL_GetRendererOutputSize(r, &size.width, &size.height) == 0)
            return size;
        SDL_GetWindowSizeInPixels(w, &size.width, &size.height);
        return size;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0) size = {mode.w, mode.h};
    return size;
}

void SdlDevice::quit() {
    log_.info("quit asked: the game ends after this frame");
    engine_.request_quit();
}

void SdlUrlOpener::failed(const std::string& url, const std::string& why) {
    log_.error("cannot open " + url + ": " + why);
    if (overlay_)
        overlay_->notice.show(std::string(overlay_->texts().get("browser.cannot_open")), url,
                              overlay_->clock.now(), kUrlNoticeSeconds);
}

#ifdef __EMSCRIPTEN__
bool SdlUrlOpener::launch(std::string_view url) {
    std::string address(url);
    if (SDL_OpenURL(address.c_str()) == 0) {
        log_.info("opened " + address + " in the browser");
        return true;
    }
    failed(address, SDL_GetError());
    return false;
}

void SdlUrlOpener::poll() {}
#else
bool SdlUrlOpener::launch(std::string_view url) {
    std::string address(url);
    std::vector<char*> argv;
    for (std::string& a : opener_) argv.push_back(a.data());
    argv.push_back(address.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&quiet, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (err != 0) {
        failed(address, opener_.front() + ": " + std::strerror(err));
        return false;
    }
    running_.push_back({static_cast<int>(pid), address});
    return true;
}

void SdlUrlOpener::poll() {
    for (std::size_t i = 0; i < running_.size();) {
        int status = 0;
        const pid_t done = waitpid(running_[i].pid, &status, WNOHANG);
        if (done == 0) {
            ++i;
            continue;
        }
        const std::string url = std::move(running_[i].url);
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
        if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            log_.info("opened " + url + " in the browser");
        else if (done > 0 && WIFEXITED(status))
            failed(url, opener_.front() + " ended with status " + std::to_string(WEXITSTATUS(status)));
        else
            failed(url, opener_.front() + " did not finish");
    }
}
#endif

}  // namespace hs::desktop

#include "backends/desktop/app.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <chrono>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>
#ifndef __EMSCRIPTEN__
#include <locale.h>  // newlocale, uselocale: the start-up thread's own locale
#endif

#include "backends/desktop/desktop_services.h"
#include "backends/desktop/card_freeze.h"
#include "backends/desktop/compose_cache.h"
#include "backends/desktop/first_language.h"
#include "backends/desktop/focus_pause.h"
#include "backends/desktop/overlay_draw.h"
#include "backends/desktop/overlay_name_input.h"
#include "backends/sdl/art_disk_cache.h"
#include "backends/sdl/art_keeper.h"
#include "backends/sdl/art_pictures.h"
#include "backends/sdl/capture.h"
#include "backends/sdl/draw.h"
#include "backends/sdl/frame_stats.h"
#include "backends/sdl/frame_timer.h"
#include "backends/sdl/key_pad_input.h"
#include "backends/sdl/mixer_audio.h"
#include "backends/sdl/pointer_input.h"
#include "backends/sdl/quiet_alsa.h"
#include "backends/sdl/renderer_choice.h"
#include "backends/sdl/shown_frame.h"
#include "backends/sdl/sprite_art.h"
#include "backends/sdl/text.h"
#include "backends/sdl/window_state.h"
#ifdef __EMSCRIPTEN__
#include "backends/web/web_page.h"
#endif
#include "keys/keys.h"
#include "driver/autoplay.h"
#include "scores/submission.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/content_file.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "platform/services.h"
#include "replay/recorder.h"
#include "replay/store.h"
#include "replay/theatre.h"
#include "replay/verify.h"
#include "replay/watch_title.h"

namespace hs::desktop {

namespace fs = std::filesystem;
using namespace sdl;  // the window, drawing and sound this composition puts together

namespace {

// When the process started (as near as static initialisation gets), for the first frame's time.
const std::chrono::steady_clock::time_point g_launch = std::chrono::steady_clock::now();

double ms_since_launch() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_launch).count();
}

// CPU time of the calling thread since it began: start-up's own cost, whatever else the
// machine is busy with.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

constexpr double kStep = 1.0 / 60.0;
constexpr long kTrimFrames = 600;
constexpr int kMaxStepsPerFrame = 4;
constexpr int kMinDistinctColours = 24;

// A start-up failure goes to stderr and, for a player who started the game from a menu, to a
// message box; runs of a fixed number of frames (tests, scripts) never wait on a box.
bool g_boxes = true;
void fail(const std::string& message, bool show) {
    std::fprintf(stderr, "henstorm: %s\n", message.c_str());
    if (show && g_boxes) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Henstorm", message.c_str(), nullptr);
}

// The engine's sound, handed over once SDL can open it: the engine is made on the start-up
// thread (below) while SDL opens the display, and SDL's audio may start only after that.
// Nothing plays before the first scene, so no call comes before the hand-over.
class LateAudio final : public Audio {
public:
    void attach(std::unique_ptr<MixerAudio> mixer) { mixer_ = std::move(mixer); }

    int add_clip(std::string_view name, const AudioClipData& data) override {
        return mixer_->add_clip(name, data);
    }
    int clip_id(std::string_view name) const override { return mixer_->clip_id(name); }
    std::string_view clip_name(int clip) const override { return mixer_->clip_name(clip); }
    int open_channel(std::string_view label) override { return mixer_->open_channel(label); }
    void close_channel(int channel) override { mixer_->close_channel(channel); }
    void play(int channel, int clip, bool loop) override { mixer_->play(channel, clip, loop); }
    void play_one_shot(int channel, int clip) override { mixer_->play_one_shot(channel, clip); }
    void stop(int channel) override { mixer_->stop(channel); }
    void set_mute(int channel, bool mute) override { mixer_->set_mute(channel, mute); }
    void set_pitch(int channel, float pitch) override { mixer_->set_pitch(channel, pitch); }
    void set_volume(int channel, float volume) override { mixer_->set_volume(channel, volume); }
    bool is_playing(int channel) const override { return mixer_->is_playing(channel); }
    int clip_of(int channel) const override { return mixer_->clip_of(channel); }
    void pause_all(bool paused) override { mixer_->pause_all(paused); }

private:
    std::unique_ptr<MixerAudio> mixer_;
};

// What start-up needs that does not need the window: the fonts found and checked, the engine
// with its store, the language and the templates. It runs on a thread of its own while SDL
// opens the display (X round trips, the keyboard map, the input method); the game thread
// takes it over when both are done.
struct StartWork {
    // In: read only.
    EngineConfig cfg;
    std::vector<std::string> locales;
    std::string language;
    // Out.
    std::string font, latin, font_error, latin_error;
    bool font_usable = false;  // the CJK font opens and draws
    LateAudio* audio = nullptr;
    std::unique_ptr<Engine> engine;
    double fonts_ms = 0, engine_ms = 0, templates_ms = 0, done_at_ms = 0;

    void run() {
#ifndef __EMSCRIPTEN__
        // SDL switches the process's locale while it opens the input method; numbers in the
        // content files are read here in the game's own ("C"), whatever the switch.
        locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
        if (c) uselocale(c);
#endif
        double t = ms_since_launch();
        auto lap = [&t] {
            const double now = ms_since_launch(), took = now - t;
            t = now;
            return took;
        };
        font = find_font_file(&font_error);
        font_usable = !font.empty() && check_font_file(font, &font_error);
        // English has its own rounded face; without it English is drawn in the CJK font.
        latin = find_latin_font_file(&latin_error);
        fonts_ms = lap();
        register_game_types();
        auto late = std::make_unique<LateAudio>();
        audio = late.get();
        engine = std::make_unique<Engine>(cfg, std::move(late), std::make_unique<Services>());
        choose_first_language(*engine, locales);
        if (auto l = language_from_code(language)) engine->texts().set_language(*l);
        engine_ms = lap();
        engine->scenes().load_templates();
        templates_ms = lap();
        done_at_ms = t;
#ifndef __EMSCRIPTEN__
        SDL_TLSCleanup();  // SDL keeps its error text per thread; this thread is not SDL's own
        uselocale(LC_GLOBAL_LOCALE);
        if (c) freelocale(c);
#endif
    }
};

class App {
public:
    explicit App(const AppOptions& opt) : opt_(opt) {}
    ~App();
    int run();

private:
    bool start();
    bool step();  // one shown frame; false when the game ends
    void pump_events();
    int steps_for_frame(bool first);
    void run_steps(int steps);
    void trim_heap();
    void present(Uint64& work_end);
    void mark(const char* stage) { stats_.start().mark(stage, ms_since_launch()); }
    int finish();
    std::string first_scene();
    void remember_score_settings();
    void handle(const SDL_Event& e);
    void resized();
    void set_focus(bool focused);
    void toggle_fullscreen();
    void window_resized();
    void render();
    int finish_screenshot();
    void give_up_on_content();
    void after_first_frame();
    bool watch_control(const SDL_Event& e);

    AppOptions opt_;
    SDL_Window* sdl_window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SpriteArt> art_;
    std::unique_ptr<TextCache> text_;
    std::unique_ptr<FrameDrawer> drawer_;
    std::unique_ptr<OverlayDrawer> overlay_drawer_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<replay::Recorder> recorder_;  // every level run, into the data folder's replays/
    replay::Theatre* theatre_ = nullptr;          // the engine's replay service: watching one
    replay::WatchTitle watch_title_;
    MixerAudio* mixer_ = nullptr;  // the engine's audio, fed clips as they finish rendering
    const Overlay* overlay_ = nullptr;  // what the services show over the game
    std::unique_ptr<PointerInput> pointer_;
    std::unique_ptr<KeyPadInput> keys_;
    std::unique_ptr<NameTyping> name_typing_;  // the boards card's name row, ahead of the game's input
    bool sdl_ = false, ttf_ = false, img_ = false;
    std::unique_ptr<FocusPause> focus_;
    std::unique_ptr<CardFreeze> cards_;  // runs each step: the game's frame, or only a card's
    std::string window_file_;  // where the window's size and full screen are kept
    std::string content_;      // the content folder
    WindowState window_;
    std::unique_ptr<ArtKeeper> keeper_;  // the art and text caches against resizes and scene changes
    FrameStats stats_;
    FrameCost cost_;     // where the frame in progress spends its time
    StageClock stages_;  // times its stages into cost_
    ThreadUsage usage_before_;  // the game thread's counters as the frame began
    bool covered_ = false;  // the last frame drew only a card over the whole field
    ShownFrame shown_;      // which of a shown frame's steps draws
    uint64_t drawn_frame_ = ~uint64_t{0};  // the game's frame last drawn
    std::string shown_scene_;  // the scene of the last frame
    long trimmed_ = 0;         // the frame the heap was last trimmed
    FrameTimer timer_{kStep, kMaxStepsPerFrame};  // the steps each frame runs, and the pacing
    long frames_ = 0;
    int status_ = 0;
    bool stuck_ = false;  // no scene could be opened: the error shows until a key or tap ends the game
#ifdef __EMSCRIPTEN__
    std::unique_ptr<web::StorageSync> storage_;
    unsigned page_language_ = ~0u;  // the texts' revision the page was last told of
#endif
};

App::~App() {
    StageClock::set_current(nullptr);
    keys_.reset();
    if (engine_) engine_->services().replays.reset();  // a replay watched puts the player's data back
    recorder_.reset();
    keeper_.reset();  // its staged loading screen goes with the engine's objects
    engine_.reset();  // closes the channels before the mixer goes
    overlay_drawer_.reset();
    drawer_.reset();
    text_.reset();
    art_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (sdl_window_) SDL_DestroyWindow(sdl_window_);
    if (ttf_) TTF_Quit();
    if (img_) IMG_Quit();
    if (sdl_) SDL_Quit();
}

bool App::start() {
    mark("to main");
    g_boxes = opt_.frames <= 0;
#ifdef __GLIBC__
    // Large blocks (textures, rasterised art, sound buffers) get pages of their own and give
    // them back when freed. Left to itself glibc raises this threshold after each such free,
    // and later textures then fragment the heap for good.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    const std::string cache = opt_.cache_dir.empty() ? default_cache_dir() : opt_.cache_dir;
    const std::string content = opt_.content_dir.empty() ? default_content_dir() : opt_.content_dir;
    content_ = content;
    std::string data = opt_.data_dir.empty() ? default_data_dir() : opt_.data_dir;
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) HS_WARN("cannot make the data folder %s: %s", data.c_str(), ec.message().c_str());
    // Before any other thread: it sets the environment libX11 reads when the display opens.
    ComposeCache compose(cache);
    // FreeType first, so that the start-up thread can check the font it finds.
    if (TTF_Init() != 0) {
        fail(std::string("cannot start the font system: ") + TTF_GetError(), true);
        return false;
    }
    ttf_ = true;
    StartWork work;
    work.cfg.content_dir = content;
    work.cfg.data_dir = data;
    work.cfg.prefs_path = (fs::path(data) / "prefs.db").string();
    work.cfg.seed = static_cast<uint64_t>(SDL_GetPerformanceCounter());
    work.locales = opt_.locales_set ? opt_.locales : desktop_locales();
    work.language = opt_.language;
#ifdef __EMSCRIPTEN__
    work.run();  // the browser build has no threads
    std::thread start_thread;
#else
    std::thread start_thread([&work] { work.run(); });
#endif
    // The first screen's art files, read while the display opens; the first frame only makes
    // textures of them.
    std::unique_ptr<ArtReadAhead> art_ahead;
#ifndef __EMSCRIPTEN__
    if (!cache.empty()) art_ahead = std::make_unique<ArtReadAhead>((fs::path(cache) / "art").string());
#endif
    // Joined on every way out of here, before `work` goes.
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable()) t.join();
        }
    } join_start{start_thread};
    auto take_engine = [&] {
        if (start_thread.joinable()) start_thread.join();
        engine_ = std::move(work.engine);
    };
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        fail(std::string("cannot start the video system: ") + SDL_GetError(), false);
        take_engine();
        return false;
    }
    sdl_ = true;
    mark("video (display, input method)");

#ifdef __EMSCRIPTEN__
    // The canvas fills the page; it follows the page's size from then on.
    window_ = WindowState{};
    web::page_size(&window_.width, &window_.height);
#else
    // The window as it was left, unless the command line says otherwise.
    window_file_ = (fs::path(data) / "window.json").string();
    window_ = read_window_state(window_file_, WindowState{});
#endif
    if (opt_.size_set) {
        window_ = clamp_window({opt_.width, opt_.height, window_.fullscreen});
        if (window_.width != opt_.width || window_.height != opt_.height)
            HS_INFO("the window is at least %d x %d: opening it at %d x %d", kMinWindowWidth, kMinWindowHeight,
                    window_.width, window_.height);
    }
    if (opt_.fullscreen) window_.fullscreen = true;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (window_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl_window_ = SDL_CreateWindow("Henstorm", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_.width,
                                   window_.height, flags);
    if (!sdl_window_) {
        fail(std::string("cannot open a window: ") + SDL_GetError(), false);
        take_engine();
        return false;
    }
#ifndef __EMSCRIPTEN__
    SDL_SetWindowMinimumSize(sdl_window_, kMinWindowWidth, kMinWindowHeight);
#endif
    mark("window");
    Uint32 vsync = opt_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    // SDL_RENDER_DRIVER, when set, is the user's choice and SDL follows it.
#ifdef __EMSCRIPTEN__
    const bool software = opt_.renderer == "software";  // the browser draws with WebGL
#else
    const bool software = opt_.renderer == "software" ||
                          (opt_.renderer.empty() && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && !has_gpu_device());
#endif
    if (software) {
        // Straight into the window's own surface: no GL context behind it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(sdl_window_, -1, SDL_RENDERER_SOFTWARE);
    } else {
        renderer_ = SDL_CreateRenderer(sdl_window_, -1, SDL_RENDERER_ACCELERATED | vsync);
        if (!renderer_) renderer_ = SDL_CreateRenderer(sdl_window_, -1, SDL_RENDERER_SOFTWARE | vsync);
    }
    if (!renderer_) {
        fail(std::string("cannot draw in the window: ") + SDL_GetError(), false);
        take_engine();
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        // Without vsync from the renderer, the loop keeps to 60 frames a second itself.
        // (The software renderer claims vsync but never waits.)
        timer_.set_paced(opt_.vsync && (software || !(info.flags & SDL_RENDERER_PRESENTVSYNC)));
        HS_INFO("drawing with %s%s%s", info.name, !software && info.flags & SDL_RENDERER_PRESENTVSYNC ? ", vsync" : "",
                software && !opt_.renderer.size() ? " (no GPU device)" : "");
    }
    mark("renderer");
    img_ = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;

    std::string error;
    HS_INFO("content from %s", content.c_str());
    art_ = std::make_unique<SpriteArt>(renderer_);
    if (!art_->load((fs::path(content) / "art").string(), &error)) {
        fail(error, true);
        take_engine();
        return false;
    }
    // The first screen's art is read from the cache when a launch before kept it there.
    if (!cache.empty()) art_->set_disk_cache((fs::path(cache) / "art").string());
    art_->set_read_ahead(std::move(art_ahead));
    mark("art index");

    take_engine();
    // The input method is open, and no other thread of the game runs yet: the sound threads
    // below read the environment.
    compose.restore();
    mark("start-up thread joined");

    quiet_alsa();  // SDL's one-line report of a missing sound device is enough
    // The sounds render on worker threads (or come from the cache) while the game draws.
    auto audio = std::make_unique<MixerAudio>();
    audio->load_folder_async((fs::path(content) / "sounds").string(),
                             cache.empty() ? cache : (fs::path(cache) / "sounds").string());
    mixer_ = audio.get();
    work.audio->attach(std::move(audio));
    mark("sound start");
    HS_INFO(
        "start-up thread: fonts %.1f ms, engine and store %.1f ms, templates %.1f ms, done %.1f ms after "
        "launch",
        work.fonts_ms, work.engine_ms, work.templates_ms, work.done_at_ms);
    if (!work.font_usable) {
        fail(work.font_error, true);
        return false;
    }
    if (work.latin.empty()) HS_WARN("%s", work.latin_error.c_str());
    text_ = std::make_unique<TextCache>(renderer_, work.font, work.latin);
    drawer_ = std::make_unique<FrameDrawer>(renderer_, *art_, *text_);
    overlay_drawer_ = std::make_unique<OverlayDrawer>(renderer_, *text_);

    // A capture in a frame that was not drawn (a catch-up step) draws it first.
    auto capture = std::make_unique<RendererCapture>(renderer_);
    capture->draw_first([this] {
        if (drawn_frame_ != engine_->time.frame) render();
    });
    // The stand-ins answer through the engine, so it exists before them.
    engine_->services() = std::move(*make_desktop_services(*engine_, data, std::move(capture)));
    overlay_ = desktop_overlay(engine_->services());
    engine_->services().pictures = std::make_unique<ArtPictures>(*art_);
    const std::string replays = replay::replays_dir(data).string();
    recorder_ = std::make_unique<replay::Recorder>(*engine_, replays, replay::content_hash(content));
    auto theatre = std::make_unique<replay::Theatre>(*engine_, recorder_.get(), replays);
    theatre_ = theatre.get();
    engine_->services().replays = std::move(theatre);
    mark("store and services");
    // Only the picture that is shown is drawn: the last of a shown frame's steps.
    engine_->draw = [this] {
        if (!shown_.draw_now()) return;
        render();
        shown_.drawn();
    };
    // While a scene loads behind the loading screen, its art and fonts are made ahead, so
    // no frame of it waits for them when it shows.
    keeper_ = std::make_unique<ArtKeeper>(*engine_, *art_, *text_, *drawer_, "Loading");
    engine_->scenes().warm_up = [this](const std::vector<SceneObject*>& roots) {
        stages_.lap("step");
        const bool ready = keeper_->prepare(roots);
        stages_.lap("next scene's art");
        return ready;
    };
    pointer_ = std::make_unique<PointerInput>(sdl_window_, engine_->input());
    keys_ = std::make_unique<KeyPadInput>(engine_->input());
    if (Overlay* overlay = desktop_overlay(engine_->services()))
        name_typing_ = std::make_unique<NameTyping>(*overlay, *overlay_drawer_, *pointer_);
    focus_ = std::make_unique<FocusPause>(*engine_);
    cards_ = std::make_unique<CardFreeze>(*engine_, *focus_);
    resized();

    remember_score_settings();
    std::string scene = first_scene();
    if (scene.empty()) return false;
    remember_opened_level(engine_->prefs(), scene, campaign_size(engine_->scenes().folder()));
    engine_->scenes().load(scene);
    mark("first scene");
    if (!opt_.replay.empty() && !theatre_->watch_file(opt_.replay, error, scene)) {
        fail("cannot watch " + error, true);
        return false;
    }
    if (opt_.autoplay) driver::set_autoplay(*engine_, true, 1);  // a demo: the bot drags the craft
#ifdef __EMSCRIPTEN__
    storage_ = std::make_unique<web::StorageSync>(engine_->config().prefs_path);
    web::set_probe(engine_.get(), &drawer_->letterbox(), [this] { return stats_.json(); });
#endif
    return true;
}

// The score server and the name given on the command line (or the page's address) are kept, so
// they hold on later launches too.
void App::remember_score_settings() {
    Preferences& prefs = engine_->prefs();
    if (opt_.score_server == "-")
        keys::write(prefs, keys::ScoreServer, "");
    else if (!opt_.score_server.empty() && is_web_address(opt_.score_server))
        keys::write(prefs, keys::ScoreServer, opt_.score_server);
    else if (!opt_.score_server.empty())
        HS_WARN("--score-server \"%s\" is not an http or https address; kept as it was", opt_.score_server.c_str());
    if (opt_.player_name.empty()) return;
    if (std::string why = scores::name_problem(opt_.player_name); !why.empty())
        HS_WARN("--name refused: %s", why.c_str());
    else
        keys::write(prefs, keys::ScoreName, scores::trim_name(opt_.player_name));
}

// The scene asked for, else the main menu (it writes the first-launch defaults), else the
// first scene there is.
std::string App::first_scene() {
    Scenes& scenes = engine_->scenes();
    if (!opt_.scene.empty()) {
        std::string s = scenes.resolve(opt_.scene);
        if (s.empty()) {
            std::string list;
            for (auto& n : scenes.names()) list += " " + n;
            fail("no scene named '" + opt_.scene + "'; the scenes are:" + list, false);
        }
        return s;
    }
    std::string s = scenes.resolve("Main");
    if (!s.empty()) return s;
    auto names = scenes.names();
    if (names.empty()) {
        fail("no scenes in " + scenes.folder() + "/scenes", true);
        return {};
    }
    HS_INFO("there is no scene \"Main\"; opening \"%s\"", names.front().c_str());
    return names.front();
}

void App::resized() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    Letterbox lb = fit_letterbox(w, h);
    if (lb.drawable_w == drawer_->letterbox().drawable_w && lb.drawable_h == drawer_->letterbox().drawable_h)
        return;
    drawer_->set_letterbox(lb);
    pointer_->set_letterbox(lb);
    keeper_->resized(SDL_GetTicks64());
}

// Full screen covers the desktop at its own resolution (no mode change); leaving it puts the
// window back at the size it had, whatever size the window manager hands back.
void App::toggle_fullscreen() {
    bool full = SDL_GetWindowFlags(sdl_window_) & SDL_WINDOW_FULLSCREEN;
    if (!full) SDL_GetWindowSize(sdl_window_, &window_.width, &window_.height);
    if (SDL_SetWindowFullscreen(sdl_window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        HS_WARN("cannot switch full screen: %s", SDL_GetError());
        return;
    }
    window_.fullscreen = !full;
    if (full) SDL_SetWindowSize(sdl_window_, window_.width, window_.height);
    resized();
}

// The windowed size is remembered; a window manager that ignores the minimum size is held to it.
void App::window_resized() {
    resized();
#ifdef __EMSCRIPTEN__
    return;  // the page sets the size
#endif
    if (SDL_GetWindowFlags(sdl_window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_window_, &w, &h);
    WindowState kept = clamp_window({w, h, false});
    if (kept.width != w || kept.height != h) SDL_SetWindowSize(sdl_window_, kept.width, kept.height);
    window_.width = kept.width;
    window_.height = kept.height;
}

// The pause of a window that loses its focus (desktop/focus_pause.h); the held touches and
// keys let go first.
void App::set_focus(bool focused) {
    if (!focus_) return;
    if (focused) {
        focus_->gained();
        return;
    }
    if (focus_->away()) return;
    pointer_->release_all();
    keys_->release_all();
    focus_->lost();
}

void App::handle(const SDL_Event& e) {
    if (stuck_ && (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_FINGERUP))
        engine_->request_quit();
    if (theatre_ && theatre_->watching() && watch_control(e)) return;
    if (name_typing_ && name_typing_->handle(e)) return;
    if (pointer_->handle(e) || keys_->handle(e)) return;
    switch (e.type) {
        case SDL_QUIT:
            engine_->request_quit();
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) toggle_fullscreen();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                window_resized();
            // A run of a fixed number of frames (tests) goes on whatever the window manager does.
            if (opt_.frames > 0) break;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                set_focus(false);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED)
                set_focus(true);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            set_focus(false);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            set_focus(true);
            break;
        default:
            break;
    }
}

void App::render() {
    stages_.lap("step");
    // English texts in the Latin face, from the frame the language changes.
    text_->set_latin(engine_->texts().language() == Language::English);
    // A card over the whole field (an advert, the boards) hides the game: it is not drawn.
    covered_ = overlay_ && overlay_->covering();
    if (covered_) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    } else {
        drawer_->draw(*engine_);
    }
    if (overlay_) overlay_drawer_->draw(*overlay_, drawer_->letterbox());
    stages_.lap("overlay");
    if (theatre_ && theatre_->watching()) {
        const TextTable& texts = engine_->texts();
        overlay_drawer_->draw_watch_bar(
            {texts, watch_title_.text(texts, theatre_->run()), theatre_->progress(), theatre_->paused(),
             theatre_->ended(), theatre_->speed()},
            drawer_->letterbox());
        stages_.lap("watch bar");
    }
    drawn_frame_ = engine_->time.frame;
}

// While a replay plays, the player's touches and keys work its controls, never the game: pause
// (Space, P), speed (1, 2, 4 or Tab), restart (R), back (Escape, Backspace, the phone's back).
bool App::watch_control(const SDL_Event& e) {
    using B = OverlayDrawer::WatchButton;
    B pressed = B::None;
    Vec2 at;
    if (pointer_->press_at(e, at)) {
        pressed = OverlayDrawer::watch_button_at(at);
    } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        switch (e.key.keysym.sym) {
            case SDLK_SPACE: case SDLK_p: pressed = B::Pause; break;
            case SDLK_TAB: pressed = B::Speed; break;
            case SDLK_1: theatre_->set_speed(1); return true;
            case SDLK_2: theatre_->set_speed(2); return true;
            case SDLK_4: theatre_->set_speed(4); return true;
            case SDLK_r: pressed = B::Restart; break;
            case SDLK_ESCAPE: case SDLK_BACKSPACE: case SDLK_AC_BACK: pressed = B::Back; break;
            case SDLK_F11: return false;
            default: return true;
        }
    } else if (e.type == SDL_QUIT || e.type == SDL_WINDOWEVENT || e.type == SDL_APP_WILLENTERBACKGROUND ||
               e.type == SDL_APP_DIDENTERFOREGROUND) {
        return false;  // the window's own business
    } else {
        // Other pointer and pad events: swallowed, the game is not the player's while watching.
        return e.type != SDL_CONTROLLERDEVICEADDED && e.type != SDL_CONTROLLERDEVICEREMOVED;
    }
    switch (pressed) {
        case B::Pause:
            if (theatre_->ended()) theatre_->restart();
            else theatre_->set_paused(!theatre_->paused());
            break;
        case B::Speed: theatre_->set_speed(theatre_->speed() >= 4 ? 1 : theatre_->speed() * 2); break;
        case B::Restart: theatre_->restart(); break;
        case B::Back: theatre_->back(); break;
        case B::None: break;
    }
    return true;
}

int App::finish_screenshot() {
    if (opt_.screenshot.empty()) return 0;
    if (!engine_->services().capture->capture_png(opt_.screenshot)) {
        fail("could not write the screenshot " + opt_.screenshot, false);
        return 1;
    }
    if (!opt_.check_not_blank) return 0;
    int w = 0, h = 0;
    int colours = count_png_colours(opt_.screenshot, &w, &h);
    std::printf("screenshot %s: %d x %d, %d colours\n", opt_.screenshot.c_str(), w, h, colours);
    if (colours < kMinDistinctColours) {
        fail("the screenshot looks blank (" + std::to_string(colours) + " colours)", false);
        return 3;
    }
    return 0;
}

bool App::step() {
    pump_events();
    if (engine_->quit_requested()) return false;
    const bool first = !stats_.shown();
    const int steps = steps_for_frame(first);
    const Uint64 work_start = timer_.now();
    const std::size_t art_before = art_->made(), text_before = text_->made();
    const int clips_before = mixer_->rendered() + mixer_->from_cache();
    const std::size_t disk_before = art_->from_disk();
    usage_before_ = ThreadUsage::now();
    cost_.clear();
    stages_.start(&cost_);
    run_steps(steps);
    stages_.lap("step");
    if (first) mark("first frame's step and drawing");
    keeper_->after_frame(SDL_GetTicks64(), !first, !opt_.fixed_steps, !covered_);
    stages_.lap("art upkeep");
    trim_heap();
    stages_.lap("heap trim");
    frames_ += steps;
    const bool last_frame = opt_.frames > 0 && frames_ >= opt_.frames;
    Uint64 work_end = timer_.now();
    if (!stuck_ && engine_->scenes().current().empty() && engine_->scenes().error_count() > 0) give_up_on_content();
    if (last_frame)  // before presenting: the frame is still there
        if (int s = finish_screenshot()) status_ = s;
    present(work_end);
    cost_.from_disk = static_cast<int>(art_->from_disk() - disk_before);
    const double interval_ms = timer_.shown(first);  // the clock counts from the first frame shown
    if (first) {
        mark("shown");
        stats_.first_shown(ms_since_launch());
        HS_INFO("first frame drawn %.0f ms after launch (%.0f ms of the game thread's CPU)", stats_.first_shown_ms(),
                thread_cpu_ms());
        after_first_frame();
    } else if (!last_frame) {  // the first frame is start-up, measured on its own above
        stats_.add(timer_.ms(work_end - work_start), interval_ms,
                   {frames_, steps, static_cast<int>(art_->made() - art_before),
                    static_cast<int>(text_->made() - text_before),
                    mixer_->rendered() + mixer_->from_cache() - clips_before, engine_->scenes().current(), &cost_});
    }
#ifdef __EMSCRIPTEN__
    web::frame_presented();
    storage_->after_frame();  // this frame's commit, into the browser's storage
    if (engine_->texts().revision() != page_language_) {  // the page's messages follow the game
        page_language_ = engine_->texts().revision();
        web::remember_language(std::string(language_code(engine_->texts().language())).c_str());
    }
#endif
    return !last_frame && !engine_->quit_requested();
}

void App::pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
#ifdef __EMSCRIPTEN__
    // The canvas follows the page's size (a turned phone, a resized browser window).
    int pw = 0, ph = 0, ww = 0, wh = 0;
    web::page_size(&pw, &ph);
    SDL_GetWindowSize(sdl_window_, &ww, &wh);
    if (pw != ww || ph != wh) SDL_SetWindowSize(sdl_window_, pw, ph);
#endif
    resized();  // also when a size change came without its event
}

// Fixed steps for the real time that passed (frame_clock.h); --fixed-steps runs one a frame.
// The first frame runs one step whatever the time, so that it shows the first scene.
int App::steps_for_frame(bool first) {
    int steps = timer_.steps(opt_.fixed_steps || first);
#ifdef __EMSCRIPTEN__
    // Behind the loading screen each step prepares a slice of the next scene: catching up
    // on steps there would only make a slow frame slower (the browser has no workers).
    if (engine_->scenes().loading()) steps = std::min(steps, 1);
#endif
    return steps;
}

// The steps of one shown frame, drawn once: the last game frame draws at its drawing point,
// or, when none did (a display faster than 60 Hz, a card freezing the game, a paused replay),
// the same state is drawn again after them.
void App::run_steps(int steps) {
    mixer_->poll();  // clips finished on the workers since the last frame
    stages_.lap("sounds");
    // A replay being watched plays its own frames, as many a step as its speed (none while
    // paused); else each step is the game's frame or a card's.
    const int frames_per_step = theatre_->watching() && !theatre_->paused() ? theatre_->speed() : 1;
    shown_.begin(steps * frames_per_step);
    for (int i = 0; i < steps && !engine_->quit_requested(); ++i)
        if (theatre_->step() < 0) cards_->step(static_cast<float>(kStep));
    if (shown_.needs_picture()) render();
}

// On a new scene, and every ten seconds: the heap's free pages (what the old scene held,
// software drawing's scratch surfaces) go back to the system.
void App::trim_heap() {
    if (engine_->scenes().current() == shown_scene_ && frames_ - trimmed_ < kTrimFrames) return;
    shown_scene_ = engine_->scenes().current();
    trimmed_ = frames_;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Shows the frame. A renderer that waits for vsync waits in the present; one that does not
// (software) does its drawing there, which is work, and then sleeps to the next frame's
// deadline a step after the last, so that the clock steps once a frame.
void App::present(Uint64& work_end) {
    SDL_RenderPresent(renderer_);
    stages_.lap("present");
    cost_.usage = ThreadUsage::now().since(usage_before_);  // the work's, not the sleep's after it
    if (!timer_.paced()) return;
    work_end = timer_.now();
    timer_.pace();
}

// The first scene could not be opened (a broken scene file): there is no game to go on with. The
// error stays on screen, naming the file, until a key or a tap; the game then exits with 1.
void App::give_up_on_content() {
    stuck_ = true;
    status_ = 1;
    const std::string& why = engine_->scenes().last_error();
    HS_ERROR("cannot go on without a scene: %s", why.c_str());
    if (Overlay* overlay = desktop_overlay(engine_->services())) {
        const TextTable& texts = engine_->texts();
        overlay->notice.show(std::string(texts.get("content.cannot_go_on")),
                             why + "\n\n" + std::string(texts.get("content.tap_to_quit")),
                             overlay->clock.now(), 1e9);
    }
}

// What the first picture does not need waits until it is shown: the window's icon, and the
// game controllers (those already plugged in are announced as added once this starts).
void App::after_first_frame() {
    art_->store_first_screen();  // the art that had to be rasterised, for the next launch
    // The craft as the window's icon (task bar, window switcher); the art's own size limit holds.
    const std::string icon_file = (fs::path(content_) / "art" / "player_ship.svg").string();
    if (SDL_Surface* icon = content_file_fits(icon_file, kMaxArtFileBytes, nullptr) ? IMG_Load(icon_file.c_str()) : nullptr) {
        SDL_SetWindowIcon(sdl_window_, icon);
        SDL_FreeSurface(icon);
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) HS_WARN("no game controllers: %s", SDL_GetError());
}

int App::finish() {
    engine_->prefs().flush();
#ifdef __EMSCRIPTEN__
    storage_->now();
#else
    write_window_state(window_file_, window_);
#endif
    if (opt_.stats || opt_.frames > 0) stats_.print(stdout, opt_.fixed_steps ? nullptr : &timer_.clock());
    return status_;
}

int App::run() {
    StageClock::set_current(&stages_);  // the drawing marks its stages on it
    if (!start()) return 1;
    timer_.start();
#ifdef __EMSCRIPTEN__
    // The browser calls each frame; the game lives as long as the page. When it ends (the
    // exit button), the page says so and offers a new start.
    web::run_frames(
        [](void* self) {
            auto* app = static_cast<App*>(self);
            if (app->step()) return;
            app->finish();
            web::stop_frames();
            web::game_closed();
        },
        this);
    return 0;
#else
    while (step()) {
    }
    return finish();
#endif
}

}  // namespace

std::string default_data_dir() {
#ifdef __EMSCRIPTEN__
    return web::kDataDir;
#endif
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return (fs::path(xdg) / "henstorm").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".local" / "share" / "henstorm").string();
    return "henstorm-data";
}

std::string default_cache_dir() {
#ifdef __EMSCRIPTEN__
    return {};  // the browser's memory would hold a second copy of every sound
#endif
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return (fs::path(xdg) / "henstorm").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".cache" / "henstorm").string();
    return {};  // nowhere to keep them: rendered every launch
}

// Installed, the content lies at a fixed place relative to the game's own folder; in the build
// tree it is the source's content folder.
std::string default_content_dir() {
#ifdef HENSTORM_INSTALLED_CONTENT
    if (char* base = SDL_GetBasePath()) {
        fs::path installed = fs::path(base) / HENSTORM_INSTALLED_CONTENT;
        SDL_free(base);
        std::error_code ec;
        if (fs::is_directory(installed / "scenes", ec)) return installed.lexically_normal().string();
    }
#endif
    return HENSTORM_CONTENT_DIR;
}

int run_game(const AppOptions& options) {
#ifdef __EMSCRIPTEN__
    // Outlives main: the browser runs the frames after it returns.
    auto* app = new App(options);
    return app->run();
#else
    App app(options);
    return app.run();
#endif
}

}  // namespace hs::desktop

#include "backends/web/web_page.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace hs::web {

namespace {

struct Probe {
    Engine* engine = nullptr;
    const sdl::Letterbox* letterbox = nullptr;
    std::function<std::string()> stats;
    long frames = 0;
};
Probe g_probe;
std::string g_answer;  // what a probe returns lives until the next probe

}  // namespace

void run_frames(void (*frame)(void*), void* arg) { emscripten_set_main_loop_arg(frame, arg, 0, 0); }

void stop_frames() { emscripten_cancel_main_loop(); }

bool StorageSync::changed() {
    struct stat st {};
    long long mtime = -1, size = -1;
    if (::stat(path_.c_str(), &st) == 0) {
        mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        size = static_cast<long long>(st.st_size);
    }
    if (mtime == mtime_ms_ && size == size_) return false;
    mtime_ms_ = mtime;
    size_ = size;
    return true;
}

void StorageSync::after_frame() {
    if (changed()) now();
}

void StorageSync::now() {
    changed();
    // The page queues a copy that is already running, so none is lost.
    EM_ASM({
        if (Module.henstormSync) Module.henstormSync();
    });
}

void page_size(int* w, int* h) {
    // The page's safe area (web/shell.html), measured again only after the page changed size.
    *w = EM_ASM_INT({ return Module.henstormPageSize ? Module.henstormPageSize()[0] : (window.innerWidth || 540); });
    *h = EM_ASM_INT({ return Module.henstormPageSize ? Module.henstormPageSize()[1] : (window.innerHeight || 960); });
}

void frame_presented() {
    if (g_probe.frames++ == 0)
        EM_ASM({
            if (Module.henstormFirstFrame) Module.henstormFirstFrame();
        });
}

void remember_language(const char* code) {
    EM_ASM(
        {
            try {
                localStorage.setItem('henstorm-language', UTF8ToString($0));
            } catch (e) {
            }
        },
        code);
}

void game_closed() {
    EM_ASM({
        if (Module.henstormClosed) Module.henstormClosed();
    });
}

void set_probe(Engine* engine, const sdl::Letterbox* letterbox, std::function<std::string()> stats) {
    g_probe.engine = engine;
    g_probe.letterbox = letterbox;
    g_probe.stats = std::move(stats);
}

}  // namespace hs::web

using hs::web::g_answer;
using hs::web::g_probe;

extern "C" {

// The scene that runs now ("" before the first).
EMSCRIPTEN_KEEPALIVE const char* henstorm_scene() {
    g_answer = g_probe.engine ? g_probe.engine->scenes().current() : std::string();
    return g_answer.c_str();
}

// A preference as text ("" when absent).
EMSCRIPTEN_KEEPALIVE const char* henstorm_pref(const char* key) {
    g_answer.clear();
    if (!g_probe.engine || !key) return g_answer.c_str();
    if (const hs::PrefValue* v = g_probe.engine->prefs().find(key)) {
        if (const int* i = std::get_if<int>(v))
            g_answer = std::to_string(*i);
        else if (const float* f = std::get_if<float>(v))
            g_answer = std::to_string(*f);
        else if (const std::string* s = std::get_if<std::string>(v))
            g_answer = *s;
    }
    return g_answer.c_str();
}

// Where a press on the shown button at an object path lands, as "X Y" in the canvas's
// pixels (the middle of the area where that button is the topmost control), or "" when the
// button is missing, hidden or covered. The page's tests tap there as a finger would.
EMSCRIPTEN_KEEPALIVE const char* henstorm_locate(const char* path) {
    g_answer.clear();
    if (!g_probe.engine || !g_probe.letterbox || !path) return g_answer.c_str();
    hs::SceneObject* o = g_probe.engine->find_path(path);
    hs::Button* button = o && o->active() ? o->get<hs::Button>() : nullptr;
    if (!button) return g_answer.c_str();
    constexpr float kStep = 10;
    double sx = 0, sy = 0;
    long hits = 0;
    for (float y = kStep / 2; y < hs::sdl::kReferenceHeight; y += kStep)
        for (float x = kStep / 2; x < hs::sdl::kReferenceWidth; x += kStep)
            if (g_probe.engine->input().control_at({x, y}) == button) {
                sx += x;
                sy += y;
                ++hits;
            }
    if (hits == 0) return g_answer.c_str();
    hs::Vec2 px =
        g_probe.letterbox->to_pixels({static_cast<float>(sx / hits), static_cast<float>(sy / hits)});
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %.1f", px.x, px.y);
    g_answer = buf;
    return g_answer.c_str();
}

// Where a shown scene object (the craft, say) is on the screen, as "X Y" in the canvas's
// pixels, or "" when it is missing or hidden.
EMSCRIPTEN_KEEPALIVE const char* henstorm_object_at(const char* path) {
    g_answer.clear();
    if (!g_probe.engine || !g_probe.letterbox || !path) return g_answer.c_str();
    hs::SceneObject* o = g_probe.engine->find_path(path);
    if (!o || !o->active()) return g_answer.c_str();
    hs::Vec2 px = g_probe.letterbox->to_pixels(g_probe.engine->camera.world_to_screen(o->position()));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %.1f", px.x, px.y);
    g_answer = buf;
    return g_answer.c_str();
}

// Where the frames are drawn: the canvas's pixels and the play field inside them, as JSON
// {"w", "h", "view": [x, y, w, h]}; "{}" before the game has started.
EMSCRIPTEN_KEEPALIVE const char* henstorm_letterbox() {
    g_answer = "{}";
    if (const hs::sdl::Letterbox* lb = g_probe.letterbox) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "{\"w\": %d, \"h\": %d, \"view\": [%d, %d, %d, %d]}", lb->drawable_w,
                      lb->drawable_h, lb->view.x, lb->view.y, lb->view.w, lb->view.h);
        g_answer = buf;
    }
    return g_answer.c_str();
}

// The game's clock: its scaled seconds so far, and the time scale (0 while paused).
EMSCRIPTEN_KEEPALIVE double henstorm_game_time() { return g_probe.engine ? g_probe.engine->time.time : 0; }
EMSCRIPTEN_KEEPALIVE double henstorm_time_scale() { return g_probe.engine ? g_probe.engine->time.time_scale : 0; }

// Pauses a running level through its pause button, as the P key would (the page turned to
// landscape on a phone); 1 when it did, 0 when nothing runs that pauses (a menu, a level already
// paused, a card over the game).
EMSCRIPTEN_KEEPALIVE int henstorm_pause() {
    hs::Engine* e = g_probe.engine;
    return e && e->time.time_scale > 0 && e->input().press_shortcut("pause") ? 1 : 0;
}

// The device's buzz, as a hit on the craft gives it when vibration is on.
EMSCRIPTEN_KEEPALIVE void henstorm_vibrate() {
    if (g_probe.engine)
        if (hs::Device* device = g_probe.engine->services().device.get()) device->vibrate();
}

// Frames presented so far.
EMSCRIPTEN_KEEPALIVE long henstorm_frames() { return g_probe.frames; }

// Frame time figures so far, one JSON object.
EMSCRIPTEN_KEEPALIVE const char* henstorm_stats() {
    g_answer = g_probe.stats ? g_probe.stats() : std::string("{}");
    return g_answer.c_str();
}

// Starts a text GET of at most max_bytes through the game's own web service (the one the
// promotion list uses); its id, or 0 without an engine.
EMSCRIPTEN_KEEPALIVE int henstorm_web_get(const char* url, int max_bytes) {
    if (!g_probe.engine || !g_probe.engine->services().web || !url) return 0;
    hs::WebLimits limits;
    limits.max_bytes = max_bytes > 0 ? static_cast<std::size_t>(max_bytes) : 0;
    return g_probe.engine->services().web->start(url, hs::WebKind::Text, limits);
}

// A request's state as JSON: {"state": "pending" | "done" | "failed", "text", "error"}.
EMSCRIPTEN_KEEPALIVE const char* henstorm_web_poll(int id) {
    nlohmann::json out = {{"state", "failed"}, {"error", "no engine"}};
    if (g_probe.engine && g_probe.engine->services().web) {
        hs::WebResult r = g_probe.engine->services().web->poll(id);
        out = {{"state", r.state == hs::WebState::Pending ? "pending"
                         : r.state == hs::WebState::Done  ? "done"
                                                          : "failed"},
               {"text", r.text},
               {"error", r.error}};
    }
    g_answer = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return g_answer.c_str();
}

}  // extern "C"

/*
 * Saves the renderer's current picture as a PNG, and counts the distinct colours of such a file.
 */
#include "backends/sdl/capture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <unordered_set>

#include "platform/log.h"

namespace hs::sdl {

bool RendererCapture::capture_png(const std::string& path) {
    // Has to come before the read, which takes whatever the render target holds at that moment.
    if (draw_first_) draw_first_();
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) == 0;
    if (ok) {
        std::error_code ec;
        auto parent = std::filesystem::path(path).parent_path();
        // The error code is not looked at: if the folder could not be made, the save below fails
        // and is logged.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        ok = IMG_SavePNG(s, path.c_str()) == 0;
    }
    if (!ok) HS_WARN("screen capture to %s failed: %s", path.c_str(), SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

int count_png_colours(const std::string& path, int* width, int* height) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return -1;
    // One known 32-bit format lets a whole pixel be compared as one number; alpha is part of it,
    // so equal colours of unlike alpha count apart.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) return -1;
    std::unordered_set<Uint32> colours;
    for (int y = 0; y < s->h; ++y) {
        const Uint32* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) colours.insert(row[x]);
    }
    // The sizes are written only on success; after -1 they hold what they held before.
    if (width) *width = s->w;
    if (height) *height = s->h;
    SDL_FreeSurface(s);
    return static_cast<int>(colours.size());
}

}  // namespace hs::sdl

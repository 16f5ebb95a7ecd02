/*
 * Chooses pixel formats that make software blits cheap, converts surfaces to them, and cuts sparse
 * art down to the cells that show something. find_cell_runs comes first and fills a CellRuns;
 * pack_cell_runs then copies those runs into a smaller surface and records where each one went.
 */
#include "backends/sdl/blit_format.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace hs::sdl {

BlitFormats blit_formats(SDL_Renderer* renderer, uint32_t target_format) {
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return {};
    BlitFormats f;
    // The window's surface is 32-bit RGB here (X11, Wayland); blending ARGB8888 onto it takes
    // SDL's per-pixel-alpha fast path, where RGBA (ABGR8888) takes the generic one.
    SDL_Window* w = SDL_RenderGetWindow(renderer);
    const uint32_t window = w ? SDL_GetWindowPixelFormat(w) : target_format;
    if (window == SDL_PIXELFORMAT_RGB888 || window == SDL_PIXELFORMAT_ARGB8888) {
        f.blended = SDL_PIXELFORMAT_ARGB8888;
        f.opaque = window;
    } else if (window == SDL_PIXELFORMAT_BGR888 || window == SDL_PIXELFORMAT_ABGR8888) {
        f.blended = SDL_PIXELFORMAT_ABGR8888;
        f.opaque = window;
    }
    return f;
}

SDL_Surface* in_format(SDL_Surface* s, uint32_t format) {
    if (!s || format == 0 || s->format->format == format) return s;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, format, 0);
    // The input is freed even when the conversion gave null, so a caller must go on with the
    // returned pointer alone.
    SDL_FreeSurface(s);
    return converted;
}


bool find_cell_runs(const SDL_Surface* s, CellRuns& out) {
    out.runs.clear();
    out.band_first.clear();
    constexpr int kMinPixels = 512 * 512;
    if (!s || s->format->BytesPerPixel != 4 || !s->format->Amask || s->w * s->h < kMinPixels) return false;
    const int n = CellRuns::kCell;
    // Rounded up so that a partial cell at the edge counts: a width of 1000 gives 32 columns, the
    // last only 8 pixels wide.
    const int cols = (s->w + n - 1) / n, bands = (s->h + n - 1) / n;
    const Uint32 amask = s->format->Amask;
    std::vector<char> full(static_cast<std::size_t>(cols));
    long covered = 0;
    for (int b = 0; b < bands; ++b) {
        // Noted before the band's runs are added, so band b owns the runs from band_first[b] up to
        // band_first[b + 1]; an empty band has the two equal.
        out.band_first.push_back(static_cast<int>(out.runs.size()));
        std::fill(full.begin(), full.end(), 0);
        const int y0 = b * n, y1 = std::min(s->h, y0 + n);
        for (int y = y0; y < y1; ++y) {
            const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x)
                if (row[x] & amask) full[static_cast<std::size_t>(x / n)] = 1;
        }
        for (int c = 0; c < cols;) {
            if (!full[static_cast<std::size_t>(c)]) {
                ++c;
                continue;
            }
            // Neighbouring full cells join into one run: cells 2 to 4 give x0 = 64, x1 = 160, a
            // run 96 wide.
            int e = c;
            while (e < cols && full[static_cast<std::size_t>(e)]) ++e;
            const int x0 = c * n, x1 = std::min(s->w, e * n);
            out.runs.push_back({x0, y0, x1 - x0, y1 - y0, x0, y0});
            covered += static_cast<long>(x1 - x0) * (y1 - y0);
            c = e;
        }
    }
    // The closing entry lets the last band be read like the others, with no special case.
    out.band_first.push_back(static_cast<int>(out.runs.size()));
    // Exactly half is still kept. Past that both lists are emptied, so no half-useful runs are
    // left with a false result.
    if (covered * 2 > static_cast<long>(s->w) * s->h) {
        out.runs.clear();
        out.band_first.clear();
        return false;
    }
    return true;
}

SDL_Surface* pack_cell_runs(const SDL_Surface* s, CellRuns& runs) {
    if (!s || runs.runs.empty()) return nullptr;
    // Rows of cells: runs go left to right until the next one does not fit, then a new row.
    std::vector<CellRuns::Run> placed = runs.runs;
    // Placement works on a copy, so runs keeps its old places if the surface cannot be made. The
    // order of runs does not change, which keeps band_first valid.
    int x = 0, y = 0, row_h = 0;
    for (CellRuns::Run& r : placed) {
        // With s 1024 wide, runs of 600, 300 and 200 put the third at x = 0 on the next row, as
        // 900 + 200 is too much. No run is wider than s, so each fits on a fresh row.
        if (x + r.w > s->w) {
            x = 0;
            y += row_h;
            row_h = 0;
        }
        r.sx = x;
        r.sy = y;
        x += r.w;
        row_h = std::max(row_h, r.h);
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, s->w, y + row_h, 32, s->format->format);
    if (!out) return nullptr;
    for (const CellRuns::Run& r : placed)
        for (int k = 0; k < r.h; ++k)
            std::memcpy(static_cast<Uint8*>(out->pixels) + (r.sy + k) * out->pitch + r.sx * 4,
                        static_cast<const Uint8*>(s->pixels) + (r.y + k) * s->pitch + r.x * 4,
                        static_cast<std::size_t>(r.w) * 4);
    runs.runs = std::move(placed);
    runs.packed = true;
    return out;
}

}  // namespace hs::sdl

// The pixel formats art is kept in on SDL's software renderer, where a blit between unlike
// formats converts every pixel (a channel swap per pixel for the rasteriser's RGBA).
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;

namespace hs::sdl {

struct BlitFormats {
    uint32_t blended = 0;  // art with alpha: the format the renderer blends on its fast path
    uint32_t opaque = 0;   // opaque art: the window's own format, so a copy is a copy of rows
};

// The formats for this renderer, drawing into its window or else into a surface of
// target_format; both 0 (keep the surface's own) on a GPU renderer, which converts once on
// upload, or when the target's format is not one of 32-bit RGB.
BlitFormats blit_formats(SDL_Renderer* renderer, uint32_t target_format = 0);

// s in the format given (s itself when it is already so, or when format is 0); s is freed
// when a converted copy is returned. Null when the conversion fails (s freed too).
SDL_Surface* in_format(SDL_Surface* s, uint32_t format);


// Where large art with alpha has anything to show: runs of non-empty cells of kCell × kCell
// pixels, row of cells by row of cells. The software renderer reads every pixel it blends,
// clear ones too, so sparse art (the star field over the whole field) is blended run by run.
struct CellRuns {
    static constexpr int kCell = 32;
    struct Run {
        int x, y, w, h;  // pixels of the art
        int sx = 0, sy = 0;  // where its pixels lie in the texture: x, y unless packed
    };
    std::vector<Run> runs;
    std::vector<int> band_first;  // by band of kCell rows: its first run, and one past the last band
    // The texture holds only the runs, side by side in rows of cells (pack_cell_runs), not
    // the whole art: it is drawn run by run, never whole.
    bool packed = false;
};

// The runs of s (32-bit, with alpha), or none when s is small or its runs would cover more
// than half of it (then one blit is as cheap).
bool find_cell_runs(const SDL_Surface* s, CellRuns& out);
// A surface of only the runs' pixels, placed left to right in rows of cells as wide as s, and
// each run's place in it (sx, sy); runs.packed is set. Null (runs unchanged) when it cannot be
// made. The star field over the whole field keeps about a tenth of its pixels this way.
SDL_Surface* pack_cell_runs(const SDL_Surface* s, CellRuns& runs);

}  // namespace hs::sdl

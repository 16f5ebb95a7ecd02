// SVG art rasterised on a thread of its own, so a scene being loaded can have its art made
// ahead (the loading screen keeps drawing) instead of in the frame it first shows.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/svg_bands.h"

struct SDL_Surface;

namespace hs::sdl {

// The SVG at w x h pixels (either 0: keep the art's proportions), greyed and mirrored as
// asked; nullptr when it cannot be rasterised. Safe on any thread.
SDL_Surface* rasterise_svg(const std::string& svg, int w, int h, bool grey, bool flip_x, bool flip_y);
// The surface stretched to w x h (smoothly), when it is more than a pixel off that size and
// both are given; else the surface itself. Frees the one it replaces.
SDL_Surface* fit_surface(SDL_Surface* s, int w, int h);
// Mirrors a 32-bit surface in place, left to right and/or top to bottom.
void mirror_surface(SDL_Surface* s, bool flip_x, bool flip_y);
// A job's tint (0xRRGGBBAA) that leaves the art as it is.
constexpr uint32_t kNoTint = 0xffffffffu;
// s as ARGB8888 with a tint (colour and alpha, 0xRRGGBBAA) multiplied into its pixels, as the
// software renderer's tinted copy with blending off has them; s is freed when converted. Null
// when the conversion fails. Safe on any thread.
SDL_Surface* tinted_surface(SDL_Surface* s, uint32_t rgba);

class RasterWorker {
public:
    struct Job {
        uint64_t key = 0;
        std::string svg;  // a copy: the art may change while the job waits
        int w = 0, h = 0;
        bool grey = false, flip_x = false, flip_y = false;
        int fit_w = 0, fit_h = 0;  // then stretched to this size (fit_surface)
        uint32_t format = 0;       // and converted to this pixel format after any file is written (0: as made)
        // Art of at least store_bytes is also written to file (write_art_file under hash),
        // so it can be let go while it is not drawn; empty: not written.
        std::string file;
        uint64_t hash = 0;
        std::size_t store_bytes = 0;
        // A tinted copy of the art: converted to ARGB8888 and this tint multiplied in
        // (tinted_surface), never written to file. kNoTint: the art itself.
        uint32_t tint = kNoTint;
    };
    struct Done {
        uint64_t key = 0;
        SDL_Surface* surface = nullptr;  // the taker frees it
        bool written = false;            // to the job's file
        uint32_t tint = kNoTint;         // the job's
    };

    RasterWorker() = default;
    ~RasterWorker();  // finishes the job in hand, frees what nobody took
    RasterWorker(const RasterWorker&) = delete;
    RasterWorker& operator=(const RasterWorker&) = delete;

    void push(Job job);
    // Finished jobs since the last call (main thread).
    void take(std::vector<Done>& out);
    // Jobs pushed and not yet taken.
    std::size_t pending() const;
    // Forgets queued jobs and frees finished ones (the art was dropped).
    void cancel();

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Done> done_;
    std::size_t in_hand_ = 0;
    uint64_t generation_ = 0;  // bumped by cancel(): a job in hand then is dropped when done
    bool stop_ = false;
    std::thread thread_;
#ifdef __EMSCRIPTEN__
    // The job being made a band at a time on the game's thread. A band of this many pixels
    // is a few milliseconds (each band also reads the whole SVG again, so they are not
    // smaller); art under four bands is made in one pass.
    static constexpr int kBandPixels = 64 * 1024;
    static constexpr long kBandFromPixels = 4L * kBandPixels;
    Job banding_;
    std::unique_ptr<SvgBands> bands_;
    std::optional<Done> finished_;  // its picture, its file not yet written
#endif
};

}  // namespace hs::sdl

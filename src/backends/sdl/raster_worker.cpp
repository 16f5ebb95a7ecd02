#include "backends/sdl/raster_worker.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "backends/sdl/art_disk_cache.h"
#include "backends/sdl/blit_format.h"
#include "backends/sdl/svg_bands.h"

namespace hs::sdl {

void mirror_surface(SDL_Surface* s, bool flip_x, bool flip_y) {
    // Pixels move as whole Uint32 values, so other depths stay unmirrored.
    if (s->format->BytesPerPixel != 4) return;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    auto row = [s](int y) { return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch); };
    if (flip_x)
        for (int y = 0; y < s->h; ++y) std::reverse(row(y), row(y) + s->w);
    // Stops at half the height: of 5 rows, 0 swaps with 4 and 1 with 3, and row 2 stays.
    if (flip_y)
        for (int y = 0; y < s->h / 2; ++y) std::swap_ranges(row(y), row(y) + s->w, row(s->h - 1 - y));
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

SDL_Surface* fit_surface(SDL_Surface* s, int w, int h) {
    // One pixel of difference is left alone: a 100 x 51 surface wanted at 100 x 50 comes back
    // unstretched.
    if (!s || w <= 0 || h <= 0 || (std::abs(s->w - w) <= 1 && std::abs(s->h - h) <= 1)) return s;
    SDL_Surface* fitted = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, s->format->format);
    if (!fitted) return s;
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    if (SDL_SoftStretchLinear(s, nullptr, fitted, nullptr) != 0) {
        SDL_FreeSurface(fitted);
        return s;
    }
    SDL_FreeSurface(s);
    return fitted;
}

namespace {

// Colourless in place: each pixel's luminance, a little lifted so greyed art stays readable.
void to_grey(SDL_Surface* s) {
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
            // The weights add up to 256, so the shift keeps 0 to 255; the next line maps that to
            // 60 to 210.
            int l = (r * 54 + g * 183 + b * 19) >> 8;
            l = 60 + l * 150 / 255;
            row[x] = SDL_MapRGBA(s->format, static_cast<Uint8>(l), static_cast<Uint8>(l), static_cast<Uint8>(l), a);
        }
    }
    SDL_UnlockSurface(s);
}

}  // namespace

namespace {

SDL_Surface* finish_art(SDL_Surface* s, bool grey, bool flip_x, bool flip_y) {
    if (!s) return nullptr;
    if (grey) to_grey(s);
    if (flip_x || flip_y) mirror_surface(s, flip_x, flip_y);
    return s;
}

}  // namespace

SDL_Surface* rasterise_svg(const std::string& svg, int w, int h, bool grey, bool flip_x, bool flip_y) {
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    return finish_art(s, grey, flip_x, flip_y);
}

SDL_Surface* tinted_surface(SDL_Surface* s, uint32_t rgba) {
    s = in_format(s, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    // What the software renderer's copy with colour and alpha modulation and blending off
    // writes: each channel times its modulation, divided by 255 (rounded down).
    const Uint32 mod[4] = {rgba & 0xff, rgba >> 24, (rgba >> 16) & 0xff, (rgba >> 8) & 0xff};  // A, R, G, B
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const Uint32 p = row[x];
            row[x] = ((p >> 24) * mod[0] / 255) << 24 | (((p >> 16) & 0xff) * mod[1] / 255) << 16 |
                     (((p >> 8) & 0xff) * mod[2] / 255) << 8 | (p & 0xff) * mod[3] / 255;
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return s;
}

namespace {

// A job's art from its rasterised picture: greyed, mirrored and fitted as asked.
RasterWorker::Done finish_picture(const RasterWorker::Job& job, SDL_Surface* picture) {
    return {job.key, fit_surface(finish_art(picture, job.grey, job.flip_x, job.flip_y), job.fit_w, job.fit_h)};
}

// Its file written when it is large enough to be let go while not drawn, and the art put in
// the format it is blitted in.
void write_file(const RasterWorker::Job& job, RasterWorker::Done& d) {
    if (d.surface && !job.file.empty() &&
        static_cast<std::size_t>(d.surface->w) * d.surface->h * 4 >= job.store_bytes) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(job.file).parent_path(), ec);
        d.written = !ec && write_art_file(job.file, job.hash, d.surface);
    }
    // Converted here, off the game thread: for a backdrop the size of the window that was
    // several milliseconds of the frame that took it.
    d.surface = in_format(d.surface, job.format);
    if (job.tint != kNoTint) d.surface = tinted_surface(d.surface, job.tint);
    d.tint = job.tint;
}

RasterWorker::Done finish_job(const RasterWorker::Job& job, SDL_Surface* picture) {
    RasterWorker::Done d = finish_picture(job, picture);
    write_file(job, d);
    return d;
}

}  // namespace

RasterWorker::~RasterWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (Done& d : done_) SDL_FreeSurface(d.surface);
#ifdef __EMSCRIPTEN__
    if (finished_) SDL_FreeSurface(finished_->surface);
#endif
}

void RasterWorker::push(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
#ifndef __EMSCRIPTEN__
        // Started by the first push, so a worker never given a job has no thread.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
#endif
    }
    wake_.notify_one();
}

void RasterWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++in_hand_;
        const uint64_t generation = generation_;
        lock.unlock();
        Done d = finish_job(job, rasterise_svg(job.svg, job.w, job.h, false, false, false));
        lock.lock();
        --in_hand_;
        if (generation == generation_)
            done_.push_back(d);
        else
            SDL_FreeSurface(d.surface);
    }
}

void RasterWorker::take(std::vector<Done>& out) {
#ifdef __EMSCRIPTEN__
    // The browser build has no threads: the jobs run here, on the game's thread, a few
    // milliseconds' worth per call, so the loading screen keeps drawing between them. Large
    // art is made a band of rows at a time, so one backdrop is spread over several frames.
    // Each step is a band, then the finished picture (fitted), then its file: a large
    // backdrop's last band, its stretch and its file do not all fall in one frame.
    const Uint64 until = SDL_GetTicks64() + 6;
    while (bands_ || !jobs_.empty()) {
        if (!bands_) {
            banding_ = std::move(jobs_.front());
            jobs_.pop_front();
            bands_ = std::make_unique<SvgBands>(banding_.svg, banding_.w, banding_.h, kBandFromPixels);
            in_hand_ = 1;
            finished_.reset();
        }
        if (finished_) {
            write_file(banding_, *finished_);
            done_.push_back(*finished_);
            finished_.reset();
            bands_.reset();
            in_hand_ = 0;
        } else if (bands_->done()) {
            finished_ = finish_picture(banding_, bands_->take());
        } else {
            bands_->step(std::max(1, kBandPixels / std::max(1, bands_->width())));
        }
        if (SDL_GetTicks64() >= until) break;
    }
#endif
    out.clear();
    std::lock_guard lock(mutex_);
    out.swap(done_);
}

std::size_t RasterWorker::pending() const {
    std::lock_guard lock(mutex_);
    // A cancelled job in hand still counts until its drawing ends.
    return jobs_.size() + in_hand_ + done_.size();
}

void RasterWorker::cancel() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    ++generation_;
#ifdef __EMSCRIPTEN__
    if (finished_) SDL_FreeSurface(finished_->surface);
    finished_.reset();
    bands_.reset();
    in_hand_ = 0;
#endif
    for (Done& d : done_) SDL_FreeSurface(d.surface);
    done_.clear();
}

}  // namespace hs::sdl

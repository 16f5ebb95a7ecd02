#include "backends/sdl/art_rows.h"

#include <algorithm>
#include <utility>

#include "backends/sdl/art_disk_cache.h"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace hs::sdl {

ArtRows::ArtRows(unsigned char* pixels, int pitch, int row_bytes, int h, std::string path)
    : pixels_(pixels), pitch_(pitch), row_bytes_(row_bytes), h_(h), path_(std::move(path)), hi_(h) {}

ArtRows::~ArtRows() { stop(); }

bool ArtRows::start() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    if (fd_ >= 0) return true;
    if (!art_file_holds(path_, row_bytes_ / 4, h_)) return false;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
#endif
}

void ArtRows::stop() {
#ifndef __EMSCRIPTEN__
    if (fd_ >= 0) ::close(fd_);
#endif
    fd_ = -1;
}

bool ArtRows::show(int y0, int y1) {
    y0 = std::max(y0, 0);
    y1 = std::min(y1, h_);
    if (y0 >= y1) return true;
    if (shows_ == 0) {
        shown_lo_ = y0;
        shown_hi_ = y1;
        shows_ = 1;
    } else {
        if (y1 < shown_lo_ || y0 > shown_hi_) ++shows_;
        shown_lo_ = std::min(shown_lo_, y0);
        shown_hi_ = std::max(shown_hi_, y1);
    }
    if (fd_ < 0 || (y0 >= lo_ && y1 <= hi_)) return true;
    // Read ahead a margin, so that a slow scroll reads a band now and then, not a row a frame.
    const int want0 = std::max(0, y0 - kMargin), want1 = std::min(h_, y1 + kMargin);
    bool ok;
    if (want1 < lo_ || want0 > hi_ || lo_ >= hi_) {
        // Nothing in memory next to it (the tile came round again): only the rows wanted.
        drop(lo_, hi_);
        ok = fill(want0, want1);
        lo_ = want0;
        hi_ = want1;
    } else {
        ok = (want0 >= lo_ || fill(want0, lo_)) && (want1 <= hi_ || fill(hi_, want1));
        lo_ = std::min(lo_, want0);
        hi_ = std::max(hi_, want1);
    }
    if (!ok) {
        // What was let go cannot be read back: the picture is to be made again (failed()).
        stop();
        lo_ = 0;
        hi_ = h_;
        failed_ = true;
    }
    return ok;
}

void ArtRows::end_frame() {
    const int lo = shown_lo_, hi = shown_hi_, shows = shows_;
    shown_lo_ = shown_hi_ = 0;
    shows_ = 0;
    if (fd_ < 0 || shows == 0) return;
    if (shows > 1) {
        // Shown in two places at once (the same art as both tiles): every row is held again
        // and none is let go, rather than reading the rows back each frame.
        const bool ok = fill(0, lo_) && fill(hi_, h_);
        lo_ = 0;
        hi_ = h_;
        stop();
        if (!ok) failed_ = true;
        return;
    }
    if (lo_ < lo - 2 * kMargin) {
        drop(lo_, lo - kMargin);
        lo_ = lo - kMargin;
    }
    if (hi_ > hi + 2 * kMargin) {
        drop(hi + kMargin, hi_);
        hi_ = hi + kMargin;
    }
}

bool ArtRows::fill(int y0, int y1) {
#ifdef __EMSCRIPTEN__
    (void)y0;
    (void)y1;
    return false;
#else
    for (int y = y0; y < y1;) {
        // Rows packed without padding are read in one go.
        const int n = pitch_ == row_bytes_ ? y1 - y : 1;
        const std::size_t bytes = static_cast<std::size_t>(n) * row_bytes_;
        unsigned char* to = pixels_ + static_cast<std::size_t>(y) * pitch_;
        const off_t at = static_cast<off_t>(art_file_pixels_offset()) + static_cast<off_t>(y) * row_bytes_;
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t got = ::pread(fd_, to + done, bytes - done, at + static_cast<off_t>(done));
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        y += n;
    }
    return true;
#endif
}

// The pages wholly inside rows [y0, y1) go back to the system; the rows' memory reads as
// zeros until it is filled again. The pages at either end, shared with rows kept, stay.
void ArtRows::drop(int y0, int y1) {
#ifdef __EMSCRIPTEN__
    (void)y0;
    (void)y1;
#else
    if (y1 <= y0) return;
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(pixels_ + static_cast<std::size_t>(y0) * pitch_);
    const auto to = reinterpret_cast<std::uintptr_t>(pixels_ + static_cast<std::size_t>(y1) * pitch_);
    const std::uintptr_t a = (from + page - 1) / page * page, b = to / page * page;
    if (b > a) ::madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
#endif
}

}  // namespace hs::sdl

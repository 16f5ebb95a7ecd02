// A large opaque picture (a scrolling backdrop tile, as tall as the window) whose pixels are held
// in memory only for the rows in view and a margin around them. The rows are also in a file of
// the picture's own pixels; rows that scroll out have their pages given back to the system,
// and rows about to scroll in are read back from the file before they are drawn. Two tiles in
// view then hold about one window's worth of pixels between them instead of two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hs::sdl {

class ArtRows {
public:
    // Rows read ahead of what is in view, and let go once this far past it (twice over).
    static constexpr int kMargin = 64;

    // pixels: h rows of pitch bytes, each row_bytes long (pixels of the texture); path: the
    // file the pixels are written to (write_art_file), usable once written.
    ArtRows(unsigned char* pixels, int pitch, int row_bytes, int h, std::string path);
    ~ArtRows();
    ArtRows(const ArtRows&) = delete;
    ArtRows& operator=(const ArtRows&) = delete;

    // The file has been written: from now on rows away from view may be let go.
    // False (and all rows stay) when the file cannot be opened or is not the pixels'.
    bool start();
    bool started() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Rows [y0, y1) are about to be drawn: they are in memory when this returns (read back
    // from the file as needed, a margin more ahead). False when a read failed: then rows let
    // go before are lost, and failed() says the picture must be made again.
    bool show(int y0, int y1);
    bool failed() const { return failed_; }
    // The end of a frame: rows far from what was shown in it are let go. A frame that showed
    // nothing lets nothing go (the picture is off screen; it comes back where it left).
    void end_frame();

    // Rows in memory now, [first, last) (for tests and the log).
    int first() const { return lo_; }
    int last() const { return hi_; }

private:
    bool fill(int y0, int y1);
    void drop(int y0, int y1);
    void stop();

    unsigned char* pixels_;
    int pitch_, row_bytes_, h_;
    std::string path_;
    int fd_ = -1;
    int lo_ = 0, hi_;                  // rows in memory
    int shown_lo_ = 0, shown_hi_ = 0;  // rows shown this frame, when shows_ > 0
    int shows_ = 0;                // disjoint showings this frame
    bool failed_ = false;
};

}  // namespace hs::sdl

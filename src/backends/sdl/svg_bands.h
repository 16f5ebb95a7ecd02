// An SVG rasterised a band of rows at a time, into the picture rasterise_svg makes in one go.
// Each band is the same drawing with its root's viewBox narrowed to those rows, rasterised at
// the band's own height, so a large backdrop can be made over several frames on a thread that
// must keep drawing (the browser build has no other).
#pragma once

#include <string>

struct SDL_Surface;

namespace hs::sdl {

class SvgBands {
public:
    // The picture rasterise_svg(svg, w, h, ...) would make (either size 0: the art's proportions).
    // One smaller than `band_from` pixels is made in one pass, as rasterise_svg makes it.
    SvgBands(std::string svg, int w, int h, long band_from = 0);
    ~SvgBands();
    SvgBands(const SvgBands&) = delete;
    SvgBands& operator=(const SvgBands&) = delete;

    // False when the picture is small or the root cannot be narrowed safely (no plain width
    // and height, an aspect setting, lengths in percent of the viewport): the first step then
    // makes it all at once.
    bool banded() const { return banded_; }
    // Rasterises up to `rows` more rows (at least one band). True once the picture is complete
    // or has failed.
    bool step(int rows);
    bool done() const { return done_; }
    int width() const { return out_w_; }
    int height() const { return out_h_; }
    int next_row() const { return next_row_; }
    // The finished picture (nullptr when it could not be made); the caller frees it.
    SDL_Surface* take();

private:
    std::string band_svg(int y0, int rows) const;

    std::string svg_;
    int w_ = 0, h_ = 0;
    bool banded_ = false, done_ = false;
    // The root tag's place in the text, and what the bands keep of it.
    std::size_t root_begin_ = 0, root_end_ = 0;
    std::string root_rest_;  // the root's other attributes (xmlns...), as written
    std::string width_text_;
    double view_x_ = 0, view_y_ = 0, view_w_ = 0, view_h_ = 0;
    double art_h_ = 0;       // the root's height, in the art's units
    float scale_ = 1;        // pixels per unit of the root's width and height, as one pass uses
    bool by_width_ = false;  // that scale came from the width asked for
    int out_w_ = 0, out_h_ = 0;
    int next_row_ = 0;
    SDL_Surface* picture_ = nullptr;
};

}  // namespace hs::sdl

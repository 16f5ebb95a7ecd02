#include "backends/sdl/svg_bands.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace hs::sdl {

namespace {

struct Attribute {
    std::string_view name, value;
    std::size_t begin = 0, end = 0;  // the whole `name="value"` in the text
};

// The attributes of the tag whose text is `tag` (from '<' to '>'); false when it is not plain.
bool attributes_of(std::string_view tag, std::vector<Attribute>& out) {
    std::size_t i = tag.find_first_of(" \t\r\n");
    while (i != std::string_view::npos && i < tag.size()) {
        i = tag.find_first_not_of(" \t\r\n", i);
        if (i == std::string_view::npos || tag[i] == '>' || tag[i] == '/') return true;
        const std::size_t eq = tag.find('=', i);
        if (eq == std::string_view::npos) return false;
        const std::size_t q = tag.find_first_not_of(" \t\r\n", eq + 1);
        if (q == std::string_view::npos || (tag[q] != '"' && tag[q] != '\'')) return false;
        const std::size_t close = tag.find(tag[q], q + 1);
        if (close == std::string_view::npos) return false;
        std::string_view name = tag.substr(i, eq - i);
        while (!name.empty() && std::strchr(" \t\r\n", name.back())) name.remove_suffix(1);
        out.push_back({name, tag.substr(q + 1, close - q - 1), i, close + 1});
        i = close + 1;
    }
    return true;
}

// Numbers separated by blanks or commas, as many as `out` holds, and nothing after them but
// an optional "px".
bool numbers_of(std::string_view text, double* out, int count) {
    const std::string copy(text);  // strtod reads up to a NUL
    const char* p = copy.c_str();
    const char* end = p + copy.size();
    for (int k = 0; k < count; ++k) {
        while (p < end && (std::strchr(" \t\r\n,", *p))) ++p;
        char* next = nullptr;
        out[k] = std::strtod(p, &next);
        if (next == p || !std::isfinite(out[k])) return false;
        p = next;
    }
    if (end - p >= 2 && p[0] == 'p' && p[1] == 'x') p += 2;
    while (p < end && std::strchr(" \t\r\n", *p)) ++p;
    return p == end;
}

// A length in percent is of the viewport, which a band narrows: only a gradient's own box
// (and its stops) may use them.
bool percent_free(std::string_view svg) {
    for (std::size_t at = svg.find('%'); at != std::string_view::npos; at = svg.find('%', at + 1)) {
        const std::size_t lt = svg.rfind('<', at);
        if (lt == std::string_view::npos) return false;
        const std::size_t gt = svg.find('>', lt);
        const std::string_view tag = svg.substr(lt, gt == std::string_view::npos ? svg.npos : gt - lt);
        if (gt != std::string_view::npos && gt < at) return false;  // in text between tags
        auto is = [&](std::string_view name) {
            return tag.size() > name.size() + 1 && tag.substr(1, name.size()) == name &&
                   std::strchr(" \t\r\n/>", tag[name.size() + 1]);
        };
        const bool gradient = is("linearGradient") || is("radialGradient");
        if (!is("stop") && !(gradient && tag.find("userSpaceOnUse") == std::string_view::npos)) return false;
    }
    return true;
}

SDL_Surface* load_sized(const std::string& svg, int w, int h) {
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    return s;
}

}  // namespace

SvgBands::SvgBands(std::string svg, int w, int h, long band_from) : svg_(std::move(svg)), w_(w), h_(h) {
    const std::string_view text = svg_;
    std::size_t at = text.find("<svg");
    while (at != std::string_view::npos && at + 4 < text.size() && !std::strchr(" \t\r\n>", text[at + 4]))
        at = text.find("<svg", at + 4);
    if (at == std::string_view::npos || text.find("<svg", at + 4) != std::string_view::npos) return;
    const std::size_t gt = text.find('>', at);
    if (gt == std::string_view::npos) return;
    const std::string_view root = text.substr(at, gt + 1 - at);
    std::vector<Attribute> attrs;
    if (!attributes_of(root, attrs)) return;
    double iw = 0, ih = 0, view[4] = {0, 0, 0, 0};
    bool has_w = false, has_h = false, has_view = false;
    std::string rest = "<svg";
    for (const Attribute& a : attrs) {
        if (a.name == "width") {
            has_w = numbers_of(a.value, &iw, 1);
            width_text_ = a.value;
        } else if (a.name == "height") {
            has_h = numbers_of(a.value, &ih, 1);
        } else if (a.name == "viewBox") {
            has_view = numbers_of(a.value, view, 4);
            if (!has_view) return;
        } else if (a.name == "preserveAspectRatio") {
            return;
        } else {
            rest += ' ';
            rest += root.substr(a.begin, a.end - a.begin);
        }
    }
    if (!has_w || !has_h || iw <= 0 || ih <= 0) return;
    if (!has_view) {
        view[2] = iw;
        view[3] = ih;
    }
    // One pass fits the viewBox into the root's box keeping its proportions; a band stretches
    // its rows to its box, which is the same only when the two have one shape.
    if (view[2] <= 0 || view[3] <= 0 || std::fabs(iw * view[3] - ih * view[2]) > 1e-6 * iw * view[3]) return;
    if (!percent_free(text)) return;

    // The picture's size and scale exactly as the one pass computes them, in float.
    const float fw = static_cast<float>(iw), fh = static_cast<float>(ih);
    if (w > 0 && h > 0)
        scale_ = std::min(static_cast<float>(w) / fw, static_cast<float>(h) / fh);
    else if (w > 0)
        scale_ = static_cast<float>(w) / fw;
    else if (h > 0)
        scale_ = static_cast<float>(h) / fh;
    by_width_ = w > 0 && (h <= 0 || static_cast<float>(w) / fw <= static_cast<float>(h) / fh);
    out_w_ = static_cast<int>(std::ceil(fw * scale_));
    out_h_ = static_cast<int>(std::ceil(fh * scale_));
    if (out_w_ <= 0 || out_h_ <= 0 || static_cast<long>(out_w_) * out_h_ < band_from) return;
    root_begin_ = at;
    root_end_ = gt + 1;
    root_rest_ = std::move(rest);
    view_x_ = view[0];
    view_y_ = view[1];
    view_w_ = view[2];
    view_h_ = view[3];
    art_h_ = ih;
    banded_ = true;
}

SvgBands::~SvgBands() {
    if (picture_) SDL_FreeSurface(picture_);
}

std::string SvgBands::band_svg(int y0, int rows) const {
    // Rows y0..y0+rows of the picture are this slice of the root's height, and of its viewBox.
    const double units_per_row = 1.0 / scale_;
    const double view_per_unit = view_h_ / art_h_;
    char root[256];
    std::snprintf(root, sizeof root,
                  " width=\"%s\" height=\"%.17g\" viewBox=\"%.17g %.17g %.17g %.17g\" "
                  "preserveAspectRatio=\"none\"",
                  width_text_.c_str(), rows * units_per_row, view_x_,
                  view_y_ + y0 * units_per_row * view_per_unit, view_w_,
                  rows * units_per_row * view_per_unit);
    std::string out;
    out.reserve(svg_.size() + 256);
    out.append(svg_, 0, root_begin_);
    out += root_rest_;
    out += root;
    out += '>';
    out.append(svg_, root_end_, std::string::npos);
    return out;
}

bool SvgBands::step(int rows) {
    if (done_) return true;
    if (!banded_) {
        picture_ = load_sized(svg_, w_, h_);
        return done_ = true;
    }
    rows = std::clamp(rows, 1, out_h_ - next_row_);
    // The band's scale is the picture's: by its width when the picture was sized by its width
    // (the same attribute and argument give the very same scale), else by the band's rows.
    // Rows more on either side: the rasteriser gives transparent pixels the colour of their
    // neighbours (so edges do not darken when the art is scaled), and those must be the
    // picture's neighbours, not the band's edge. It skips the neighbour in a band's first row
    // as it does the picture's, hence two rows above.
    const int top = std::max(0, next_row_ - 2), bottom = std::min(out_h_, next_row_ + rows + 1);
    const int bw = by_width_ ? w_ : 0, bh = by_width_ || (w_ <= 0 && h_ <= 0) ? 0 : bottom - top;
    SDL_Surface* band = load_sized(band_svg(top, bottom - top), bw, bh);
    if (!band) {
        if (picture_) SDL_FreeSurface(picture_);
        picture_ = nullptr;
        return done_ = true;
    }
    if (!picture_) {
        picture_ = SDL_CreateRGBSurfaceWithFormat(0, out_w_, out_h_, 32, band->format->format);
        if (!picture_) {
            SDL_FreeSurface(band);
            return done_ = true;
        }
    }
    const int skip = next_row_ - top, copy_rows = std::min(rows, band->h - skip);
    const std::size_t row_bytes = static_cast<std::size_t>(std::min(band->w, out_w_)) * 4;
    for (int y = 0; y < copy_rows; ++y)
        std::memcpy(
            static_cast<Uint8*>(picture_->pixels) + static_cast<std::size_t>(next_row_ + y) * picture_->pitch,
            static_cast<const Uint8*>(band->pixels) + static_cast<std::size_t>(skip + y) * band->pitch,
            row_bytes);
    SDL_FreeSurface(band);
    next_row_ += rows;
    return done_ = next_row_ >= out_h_;
}

SDL_Surface* SvgBands::take() {
    if (!done_) return nullptr;
    return std::exchange(picture_, nullptr);
}

}  // namespace hs::sdl

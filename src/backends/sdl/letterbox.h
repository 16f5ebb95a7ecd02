// Letterbox arithmetic: fits the 9:16 reference screen (1080 x 1920 UI units, y down) into a
// window's drawable pixels, centred, with bars on the long side. Pure math, no SDL, so the
// tests can reach it without linking the desktop backend.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/math.h"

namespace hs::sdl {

constexpr float kReferenceWidth = 1080.0f;
constexpr float kReferenceHeight = 1920.0f;

// Integer pixel rectangle.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    constexpr bool operator==(const PixelRect&) const = default;
};

struct Letterbox {
    PixelRect view;   // the play field in drawable pixels
    float scale = 1;  // drawable pixels per reference unit
    int drawable_w = 0, drawable_h = 0;

    // Reference units (1080 x 1920, y down) to drawable pixels and back.
    Vec2 to_pixels(Vec2 ref) const { return {view.x + ref.x * scale, view.y + ref.y * scale}; }
    Vec2 to_reference(Vec2 px) const { return {(px.x - view.x) / scale, (px.y - view.y) / scale}; }
    bool contains(Vec2 px) const {
        return px.x >= view.x && px.y >= view.y && px.x < view.x + view.w && px.y < view.y + view.h;
    }

    // The bars: up to two rectangles outside the view (left/right or top/bottom). Returns
    // how many were written; none when the window is exactly 9:16.
    int bars(PixelRect out[2]) const {
        int n = 0;
        if (view.x > 0) out[n++] = {0, 0, view.x, drawable_h};
        if (view.x + view.w < drawable_w)
            out[n++] = {view.x + view.w, 0, drawable_w - view.x - view.w, drawable_h};
        if (view.y > 0) out[n++] = {0, 0, drawable_w, view.y};
        if (view.y + view.h < drawable_h)
            out[n++] = {0, view.y + view.h, drawable_w, drawable_h - view.y - view.h};
        return n;
    }
};

// The largest reference-aspect rectangle that fits a drawable of w x h pixels, centred.
// A degenerate drawable (0 or negative, a minimised window) gives a 1 x 1 view.
inline Letterbox fit_letterbox(int w, int h, float ref_w = kReferenceWidth, float ref_h = kReferenceHeight) {
    Letterbox lb;
    lb.drawable_w = std::max(w, 1);
    lb.drawable_h = std::max(h, 1);
    float scale = std::min(lb.drawable_w / ref_w, lb.drawable_h / ref_h);
    int vw = std::clamp(static_cast<int>(std::lround(ref_w * scale)), 1, lb.drawable_w);
    int vh = std::clamp(static_cast<int>(std::lround(ref_h * scale)), 1, lb.drawable_h);
    lb.view = {(lb.drawable_w - vw) / 2, (lb.drawable_h - vh) / 2, vw, vh};
    lb.scale = std::min(vw / ref_w, vh / ref_h);
    return lb;
}

// SDL reports mouse positions in window points; on a high-DPI display the drawable has more
// pixels than the window has points. Converts a point position into drawable pixels.
inline Vec2 points_to_pixels(Vec2 points, int window_w, int window_h, int drawable_w, int drawable_h) {
    float sx = window_w > 0 ? static_cast<float>(drawable_w) / window_w : 1.0f;
    float sy = window_h > 0 ? static_cast<float>(drawable_h) / window_h : 1.0f;
    return {points.x * sx, points.y * sy};
}

// A touch from SDL's finger events comes normalised to 0..1 over the window.
inline Vec2 normalized_to_pixels(Vec2 n, int drawable_w, int drawable_h) {
    return {n.x * drawable_w, n.y * drawable_h};
}

// Clamps a reference position into the reference screen, so a drag that leaves the play field
// through a bar keeps moving along its edge instead of jumping.
inline Vec2 clamp_reference(Vec2 ref, float ref_w = kReferenceWidth, float ref_h = kReferenceHeight) {
    return {std::clamp(ref.x, 0.0f, ref_w), std::clamp(ref.y, 0.0f, ref_h)};
}

// Art is rasterised at the pixel size it is drawn at, rounded up to one of a few sizes per
// octave (eight steps), so a sprite that pulses in scale reuses a handful of rasterisations
// instead of making a new one every frame. Always at least the size asked for.
inline int raster_bucket(float px) {
    if (!(px > 4.0f)) return 4;
    if (px > 4096.0f) return 4096;
    int need = static_cast<int>(std::ceil(px));
    int octave = 8;
    while (octave * 2 <= need) octave *= 2;
    int step = std::max(1, octave / 8);
    return (need + step - 1) / step * step;
}

}  // namespace hs::sdl

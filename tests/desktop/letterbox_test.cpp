#include "backends/sdl/letterbox.h"

#include <gtest/gtest.h>

#include <set>

namespace hs::sdl {
namespace {

struct Case {
    const char* what;
    int w, h;
    PixelRect view;  // expected play field in pixels
};

// Portrait, exact, landscape, extremely wide and extremely tall windows.
const Case kCases[] = {
    {"default window", 540, 960, {0, 0, 540, 960}},
    {"phone resolution", 1080, 1920, {0, 0, 1080, 1920}},
    {"3x display", 1620, 2880, {0, 0, 1620, 2880}},
    {"landscape monitor", 1920, 1080, {656, 0, 608, 1080}},
    {"very wide strip", 4000, 300, {1915, 0, 169, 300}},
    {"taller than 9:16", 540, 1200, {0, 120, 540, 960}},
    {"very tall strip", 200, 3000, {0, 1322, 200, 356}},
    {"odd sizes", 777, 1001, {107, 0, 563, 1001}},
};

TEST(Letterbox, FitsTheReferenceScreenCentredWithBars) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Letterbox lb = fit_letterbox(c.w, c.h);
        EXPECT_EQ(lb.view, c.view);
        // The view keeps 9:16 to within a pixel and touches two opposite edges.
        EXPECT_NEAR(lb.view.w * 16.0 / 9.0, lb.view.h, 1.8);
        EXPECT_TRUE(lb.view.w == c.w || lb.view.h == c.h);

        // Bars and view tile the drawable exactly: areas add up and no bar enters the view.
        PixelRect bars[2];
        int n = lb.bars(bars);
        long area = static_cast<long>(lb.view.w) * lb.view.h;
        for (int i = 0; i < n; ++i) {
            area += static_cast<long>(bars[i].w) * bars[i].h;
            bool apart = bars[i].x + bars[i].w <= lb.view.x || bars[i].x >= lb.view.x + lb.view.w ||
                         bars[i].y + bars[i].h <= lb.view.y || bars[i].y >= lb.view.y + lb.view.h;
            EXPECT_TRUE(apart) << "bar " << i;
        }
        EXPECT_EQ(area, static_cast<long>(c.w) * c.h);
        EXPECT_EQ(n == 0, lb.view.w == c.w && lb.view.h == c.h);
    }
}

TEST(Letterbox, MapsReferenceUnitsToPixelsAndBack) {
    const Vec2 points[] = {{0, 0}, {1080, 1920}, {540, 960}, {1080, 0}, {0, 1920}, {123.5f, 1700.25f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Letterbox lb = fit_letterbox(c.w, c.h);
        // The reference corners land on the view's corners.
        Vec2 tl = lb.to_pixels({0, 0}), br = lb.to_pixels({kReferenceWidth, kReferenceHeight});
        EXPECT_NEAR(tl.x, lb.view.x, 1e-3);
        EXPECT_NEAR(tl.y, lb.view.y, 1e-3);
        EXPECT_NEAR(br.x, lb.view.x + lb.view.w, 1.0);
        EXPECT_NEAR(br.y, lb.view.y + lb.view.h, 1.0);
        for (Vec2 p : points) {
            Vec2 back = lb.to_reference(lb.to_pixels(p));
            EXPECT_NEAR(back.x, p.x, 1e-2);
            EXPECT_NEAR(back.y, p.y, 1e-2);
        }
        // The window's centre is the reference centre.
        Vec2 mid = lb.to_reference({c.w / 2.0f, c.h / 2.0f});
        EXPECT_NEAR(mid.x, 540, 1.0f / lb.scale);
        EXPECT_NEAR(mid.y, 960, 1.0f / lb.scale);
    }
}

TEST(Letterbox, ClicksOnABarFallOutsideAndClampToTheEdge) {
    Letterbox lb = fit_letterbox(1920, 1080);
    Vec2 on_left_bar{100, 540}, on_right_bar{1900, 20};
    EXPECT_FALSE(lb.contains(on_left_bar));
    EXPECT_FALSE(lb.contains(on_right_bar));
    EXPECT_TRUE(lb.contains({960, 540}));
    Vec2 l = clamp_reference(lb.to_reference(on_left_bar));
    Vec2 r = clamp_reference(lb.to_reference(on_right_bar));
    EXPECT_EQ(l.x, 0);
    EXPECT_NEAR(l.y, 960, 1);
    EXPECT_EQ(r.x, kReferenceWidth);
    EXPECT_NEAR(r.y, 20 / lb.scale, 1e-3);
}

TEST(Letterbox, HighDpiPointsBecomeDrawablePixels) {
    // A 540 x 960 point window on a 2x display draws 1080 x 1920 pixels.
    Vec2 px = points_to_pixels({270, 480}, 540, 960, 1080, 1920);
    EXPECT_EQ(px, Vec2(540, 960));
    Letterbox lb = fit_letterbox(1080, 1920);
    EXPECT_EQ(lb.to_reference(px), Vec2(540, 960));
    // Finger positions arrive normalised over the window.
    EXPECT_EQ(normalized_to_pixels({0.25f, 0.5f}, 1080, 1920), Vec2(270, 960));
}

TEST(Letterbox, DegenerateWindowStillGivesAUsableView) {
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {-5, 100}, {1, 5000}}) {
        Letterbox lb = fit_letterbox(w, h);
        EXPECT_GE(lb.view.w, 1);
        EXPECT_GE(lb.view.h, 1);
        EXPECT_GT(lb.scale, 0);
        EXPECT_LE(lb.view.x + lb.view.w, lb.drawable_w);
        EXPECT_LE(lb.view.y + lb.view.h, lb.drawable_h);
    }
}

}  // namespace
}  // namespace hs::sdl

namespace hs::sdl {
namespace {

TEST(RasterBucket, CoversTheDrawnSizeWithFewDistinctSizes) {
    int last = 0;
    for (float px = 1; px < 5000; px += 0.75f) {
        int b = raster_bucket(px);
        if (px <= 4096) {
            EXPECT_GE(b, px) << px;
            EXPECT_LE(b, std::max(4.0f, px * 1.126f) + 1) << px;  // never much larger than needed
        }
        EXPECT_GE(b, last) << px;  // grows with the size
        last = b;
    }
    // A sprite pulsing between 100 and 120 px wide uses three rasterisations, not twenty.
    std::set<int> used;
    for (float px = 100; px <= 120; px += 0.1f) used.insert(raster_bucket(px));
    EXPECT_LE(used.size(), 3u);
    EXPECT_EQ(raster_bucket(0), 4);
    EXPECT_EQ(raster_bucket(-3), 4);
    EXPECT_EQ(raster_bucket(1e9f), 4096);
}

}  // namespace
}  // namespace hs::sdl

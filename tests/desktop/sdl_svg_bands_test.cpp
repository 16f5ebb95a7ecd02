// Art rasterised in bands of rows is the picture one pass makes: the same size, and the same
// pixels but for the antialiased edges, which may differ by a little where a band's narrowed
// viewBox rounds an edge's place differently.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "backends/sdl/raster_worker.h"
#include "backends/sdl/svg_bands.h"

namespace hs::sdl {
namespace {

std::string art(const std::string& name) {
    std::ifstream in(std::string(HENSTORM_CONTENT_DIR) + "/art/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

SDL_Surface* banded(const std::string& svg, int w, int h, int rows, bool* was_banded = nullptr) {
    SvgBands bands(svg, w, h);
    if (was_banded) *was_banded = bands.banded();
    int steps = 0;
    while (!bands.step(rows)) ++steps;
    EXPECT_TRUE(!bands.banded() || steps + 1 == (bands.height() + rows - 1) / rows) << "rows " << rows;
    return bands.take();
}

struct Difference {
    int largest = 0;  // channel levels, of 255
    long pixels = 0;  // pixels with any channel off by more than 2 levels
};

Difference compare(SDL_Surface* a, SDL_Surface* b) {
    Difference d;
    for (int y = 0; y < a->h; ++y) {
        const Uint8* ra = static_cast<const Uint8*>(a->pixels) + y * a->pitch;
        const Uint8* rb = static_cast<const Uint8*>(b->pixels) + y * b->pitch;
        for (int x = 0; x < a->w; ++x) {
            // As drawn: colour weighted by its alpha (a transparent pixel's colour is not seen).
            const int alpha_a = ra[x * 4 + 3], alpha_b = rb[x * 4 + 3];
            int worst = std::abs(alpha_a - alpha_b);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(ra[x * 4 + c] * alpha_a - rb[x * 4 + c] * alpha_b) / 255);
            d.largest = std::max(d.largest, worst);
            d.pixels += worst > 2;
        }
    }
    return d;
}

struct Case {
    const char* file;
    int w, h;  // as the art is asked for: by width, by height, or both
};

// The backdrops (the art large enough to be made in bands), at sizes the game asks: by
// width, by height, and by both.
const Case kCases[] = {
    {"bg_world_1.svg", 780, 0},  {"bg_space_2.svg", 1080, 0}, {"bg_space_3.svg", 0, 1688},
    {"bg_world_4.svg", 0, 1211}, {"bg_stars.svg", 723, 0},    {"bg_planet.svg", 517, 433},
};

TEST(SvgBands, BandsMakeTheOnePassPicture) {
    for (const Case& c : kCases) {
        const std::string svg = art(c.file);
        ASSERT_FALSE(svg.empty()) << c.file;
        SDL_Surface* whole = rasterise_svg(svg, c.w, c.h, false, false, false);
        ASSERT_NE(whole, nullptr) << c.file;
        for (int rows : {5, 37, 256, 100000}) {
            bool was_banded = false;
            SDL_Surface* parts = banded(svg, c.w, c.h, rows, &was_banded);
            ASSERT_NE(parts, nullptr) << c.file;
            EXPECT_TRUE(was_banded) << c.file;
            ASSERT_EQ(parts->w, whole->w) << c.file;
            ASSERT_EQ(parts->h, whole->h) << c.file;
            ASSERT_EQ(parts->format->format, whole->format->format) << c.file;
            const Difference d = compare(parts, whole);
            // Edges only: at most 5 pixels in 10,000, by at most an eighth of full colour.
            EXPECT_LE(d.pixels * 10000, static_cast<long>(whole->w) * whole->h * 5)
                << c.file << " in bands of " << rows << " rows: " << d.pixels << " pixels differ";
            EXPECT_LE(d.largest, 32) << c.file << " in bands of " << rows << " rows";
            SDL_FreeSurface(parts);
        }
        SDL_FreeSurface(whole);
    }
}

// Roots a band cannot narrow safely are made in one pass, still as the one pass makes them.
// (Text that is no SVG is not tried: SDL_image leaks its parse on that path.)
TEST(SvgBands, OtherRootsAreMadeInOnePass) {
    const std::string body = R"(><rect x="10" y="10" width="80" height="30%" fill="#c04020"/>
        <circle cx="50" cy="70" r="20" fill="#2040c0"/></svg>)";
    struct Root {
        const char* what;
        std::string svg;
        bool bands;
    };
    const Root roots[] = {
        {"percent lengths", R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100")" + body,
         false},
        {"an aspect setting",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100" )"
         R"(preserveAspectRatio="xMinYMin meet")" +
             body.substr(0, 1) + R"(<rect x="10" y="10" width="80" height="30" fill="#c04020"/></svg>)",
         false},
        {"a viewBox of another shape",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 200 100")" +
             body.substr(0, 1) + R"(<rect x="10" y="10" width="80" height="30" fill="#c04020"/></svg>)",
         false},
        {"no width",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100")" + body.substr(0, 1) +
             R"(<rect x="10" y="10" width="80" height="30" fill="#c04020"/></svg>)",
         false},
        {"plain numbers, no viewBox",
         R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="100px" height="50">)"
         R"(<rect x="10" y="10" width="80" height="30" fill="#c04020"/></svg>)",
         true},
    };
    for (const Root& r : roots) {
        SDL_Surface* whole = rasterise_svg(r.svg, 300, 0, false, false, false);
        ASSERT_NE(whole, nullptr) << r.what;
        bool was_banded = true;
        SDL_Surface* parts = banded(r.svg, 300, 0, 16, &was_banded);
        ASSERT_NE(parts, nullptr) << r.what;
        EXPECT_EQ(was_banded, r.bands) << r.what;
        ASSERT_EQ(parts->w, whole->w) << r.what;
        ASSERT_EQ(parts->h, whole->h) << r.what;
        EXPECT_LE(compare(parts, whole).largest, r.bands ? 64 : 0) << r.what;
        SDL_FreeSurface(parts);
        SDL_FreeSurface(whole);
    }

    // Art too small to be worth bands is the one pass's picture exactly.
    const std::string backdrop = art("bg_world_1.svg");
    SDL_Surface* whole = rasterise_svg(backdrop, 200, 0, false, false, false);
    SvgBands small(backdrop, 200, 0, 256 * 1024);
    EXPECT_FALSE(small.banded());
    EXPECT_TRUE(small.step(8));
    SDL_Surface* made = small.take();
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->h, whole->h);
    EXPECT_EQ(compare(made, whole).largest, 0);
    SDL_FreeSurface(made);
    SDL_FreeSurface(whole);
}

}  // namespace
}  // namespace hs::sdl

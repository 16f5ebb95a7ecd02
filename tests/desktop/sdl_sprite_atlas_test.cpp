// Small art shares atlas pages: pieces never overlap and stay inside the page, freed places are
// used again, and a piece is stored with its edge pixels repeated around it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "backends/sdl/sprite_atlas.h"

namespace hs::sdl {
namespace {

// Checks the packer by geometry alone and the atlas by its pixels. The packer tests keep a list of
// the rectangles handed out and hold each new one against it with this intersection check, first
// on small fixed cases and then through a long random mix of adding and removing. The atlas test
// stores one picture twice, copies the second piece with its border from the page to a surface,
// and compares it with the colours it was made from. Rectangles go back to the packer exactly as
// it gave them.
bool overlap(const SDL_Rect& a, const SDL_Rect& b) { return SDL_HasIntersection(&a, &b) == SDL_TRUE; }

TEST(ShelfPacker, PlacesPiecesApartInsideThePageAndRefusesWhatCannotFit) {
    struct Case {
        const char* what;
        std::vector<SDL_Point> sizes;
        // Runs beside sizes: fits[i] is the answer expected for sizes[i].
        std::vector<bool> fits;
    };
    // On a 100 by 100 page, 60 + 50 is too wide for one row, so the second piece starts a shelf
    // below. A piece 70 tall leaves 30, too little for one of 40. A width of 0 is refused like a
    // side of 101.
    const std::vector<Case> cases = {
        {"a row of the same height", {{40, 20}, {40, 20}, {20, 20}}, {true, true, true}},
        {"the row is full: a new shelf below", {{60, 30}, {50, 30}, {30, 30}}, {true, true, true}},
        {"taller than what is left", {{100, 70}, {100, 40}}, {true, false}},
        {"wider or taller than the page", {{101, 10}, {10, 101}, {0, 5}}, {false, false, false}},
        {"exactly the page", {{100, 100}, {1, 1}}, {true, false}},
    };
    for (const Case& c : cases) {
        ShelfPacker packer(100, 100);
        std::vector<SDL_Rect> placed;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            SDL_Rect at{};
            const bool ok = packer.add(c.sizes[i].x, c.sizes[i].y, &at);
            EXPECT_EQ(ok, c.fits[i]) << c.what << ", piece " << i;
            // A refused piece has no place to check, and the pieces after it are still tried.
            if (!ok) continue;
            EXPECT_EQ(at.w, c.sizes[i].x) << c.what;
            EXPECT_EQ(at.h, c.sizes[i].y) << c.what;
            EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + at.w <= 100 && at.y + at.h <= 100) << c.what;
            for (const SDL_Rect& p : placed) EXPECT_FALSE(overlap(p, at)) << c.what << ", piece " << i;
            placed.push_back(at);
        }
    }
}

TEST(ShelfPacker, PlacesGivenBackAreUsedAgainAndNeverOverlapWhatIsLive) {
    std::mt19937 rng(3);
    ShelfPacker packer(256, 256);
    std::vector<SDL_Rect> live;
    int refused = 0;
    for (int step = 0; step < 4000; ++step) {
        // With nothing live the step always adds; otherwise it is an even choice between giving
        // back and adding.
        if (!live.empty() && rng() % 2) {
            const std::size_t k = rng() % live.size();
            // Given back before the erase, which moves the later rectangles down and would leave
            // another one at k.
            packer.remove(live[k]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        SDL_Rect at{};
        // A refusal is a fair answer on a crowded page, so it is counted and not failed.
        if (!packer.add(static_cast<int>(4 + rng() % 60), static_cast<int>(4 + rng() % 60), &at)) {
            ++refused;
            continue;
        }
        ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x + at.w <= 256 && at.y + at.h <= 256);
        for (const SDL_Rect& p : live) ASSERT_FALSE(overlap(p, at)) << "step " << step;
        live.push_back(at);
    }
    EXPECT_GT(refused, 0) << "the page never filled: the check above saw no crowding";
    for (const SDL_Rect& p : live) packer.remove(p);
    EXPECT_EQ(packer.used(), 0);
    SDL_Rect at{};
    // Needs the whole page as one free place again, not just a count of zero used.
    EXPECT_TRUE(packer.add(256, 256, &at)) << "an emptied page takes a piece of its own size";
}

// The page read back through a software renderer: the piece's pixels where the atlas says, and
// its edge pixels once more around it.
TEST(SpriteAtlas, StoresAPieceWithItsEdgesRepeatedAroundIt) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr);
    {
        // This scope ends the atlas before the renderer that its pages belong to is destroyed.
        SpriteAtlas atlas(renderer);
        // Another channel order than the target's, so a mix-up of red and blue on the way would
        // show.
        SDL_Surface* art = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_ABGR8888);
        ASSERT_NE(art, nullptr);
        // Red rises by 40 per column and green by 70 per row, so no two of the 15 pixels match:
        // (4, 2) is red 160, green 140, alpha 220.
        auto colour = [](int x, int y) { return SDL_Color{static_cast<Uint8>(40 * x), static_cast<Uint8>(70 * y), 200,
                                                          static_cast<Uint8>(100 + 30 * x)}; };
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const SDL_Color c = colour(x, y);
                static_cast<Uint32*>(art->pixels)[y * art->pitch / 4 + x] = SDL_MapRGBA(art->format, c.r, c.g, c.b, c.a);
            }
        SpriteAtlas::Piece first = atlas.add(art);
        SpriteAtlas::Piece second = atlas.add(art);
        ASSERT_NE(first.page, nullptr);
        ASSERT_EQ(second.page, first.page);
        EXPECT_TRUE(atlas.holds(first.page));
        EXPECT_EQ(first.area.w, 5);
        EXPECT_EQ(first.area.h, 3);
        // The 5 by 3 piece with one pixel more on each side, hence 7 by 5.
        const SDL_Rect grown{second.area.x - 1, second.area.y - 1, 7, 5};
        const SDL_Rect first_grown{first.area.x - 1, first.area.y - 1, 7, 5};
        EXPECT_FALSE(SDL_HasIntersection(&grown, &first_grown)) << "the pieces' repeated edges overlap";

        // Without blending the page's pixels arrive with their own alpha, not mixed with the
        // target.
        SDL_SetTextureBlendMode(second.page, SDL_BLENDMODE_NONE);
        // The same size as the part copied, so no scaling blurs the edges.
        const SDL_Rect out{10, 10, 7, 5};
        ASSERT_EQ(SDL_RenderCopy(renderer, second.page, &grown, &out), 0);
        SDL_RenderFlush(renderer);
        // The copy starts at 10, 10 with the border, so the piece's own first pixel is at 11, 11.
        // Clamping gives the edge pixel to expect: (-1, -1) should match (0, 0), and (5, 3) should
        // match (4, 2).
        for (int y = -1; y <= 3; ++y)
            for (int x = -1; x <= 5; ++x) {
                const SDL_Color want = colour(std::clamp(x, 0, 4), std::clamp(y, 0, 2));
                const Uint32 px = static_cast<Uint32*>(target->pixels)[(11 + y) * target->pitch / 4 + 11 + x];
                SDL_Color got{};
                SDL_GetRGBA(px, target->format, &got.r, &got.g, &got.b, &got.a);
                EXPECT_EQ(got.r, want.r) << x << "," << y;
                EXPECT_EQ(got.g, want.g) << x << "," << y;
                EXPECT_EQ(got.a, want.a) << x << "," << y;
            }

        // One pixel over the longest side taken; the small height does not help it in.
        SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, SpriteAtlas::kMaxSide + 1, 4, 32, SDL_PIXELFORMAT_ABGR8888);
        EXPECT_EQ(atlas.add(big).page, nullptr) << "large art keeps a texture of its own";
        // The answer tells whether the page was the atlas's own, so a null page gives false.
        EXPECT_TRUE(atlas.remove(first.page, first.area));
        EXPECT_FALSE(atlas.remove(nullptr, first.area));
        SDL_FreeSurface(big);
        SDL_FreeSurface(art);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

}  // namespace
}  // namespace hs::sdl

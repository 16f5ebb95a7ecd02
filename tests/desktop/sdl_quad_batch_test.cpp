// The GPU path's batch: draws of one texture, blend and clip join across draws they do not
// touch, never across one they do, so a frame sent reordered looks exactly as sent in order.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "backends/sdl/quad_batch.h"

namespace hs::sdl {
namespace {

// Distinct texture identities for the ordering rules (never dereferenced).
const char kTex[4] = {};
// Addresses of separate array elements differ, which is all a comparison of textures needs.
const void* A = &kTex[0];
const void* B = &kTex[1];
const void* C = &kTex[2];

// Makes a 10 by 10 box with its corner at x, y. Boxes placed at 0 and 20 leave a gap of 10 between
// them, so the cases below can be checked by eye.
BatchItem at(const void* tex, float x, float y, int blend = SDL_BLENDMODE_BLEND, int clip = -1) {
    return {tex, blend, clip, x, y, x + 10, y + 10};
}

struct OrderCase {
    const char* what;
    std::vector<BatchItem> items;
    int look_ahead;
    // Indices into items in the order they are sent: {0, 2, 1} sends the third item second.
    std::vector<int> order;
};

TEST(QuadBatch, JoinsATexturesDrawsOnlyPastDrawsTheyDoNotTouch) {
    // Three interleaved textures go from six runs to three: 0 and 3, 1 and 4, 2 and 5. In the case
    // that stops, the last A covers 65 to 75 and C covers 60 to 70, so it has to stay behind C,
    // while the A at 40 may still pass B. With a look-ahead of 2 the A at index 4 is out of reach
    // from index 0, but the B at index 3 is within reach from index 1.
    const std::vector<OrderCase> cases = {
        {"apart: the second A joins the first", {at(A, 0, 0), at(B, 20, 0), at(A, 40, 0)}, 48, {0, 2, 1}},
        {"the second A lies on B: kept after it", {at(A, 0, 0), at(B, 20, 0), at(A, 25, 5)}, 48, {0, 1, 2}},
        {"the second A lies on the first A only", {at(A, 0, 0), at(B, 20, 0), at(A, 5, 5)}, 48, {0, 2, 1}},
        {"another blend mode is another call",
         {at(A, 0, 0), at(B, 20, 0), at(A, 40, 0, SDL_BLENDMODE_ADD)}, 48, {0, 1, 2}},
        {"another clip is another call", {at(A, 0, 0, 1, 0), at(B, 20, 0), at(A, 40, 0, 1, 1)}, 48, {0, 1, 2}},
        {"three textures interleaved", {at(A, 0, 0), at(B, 20, 0), at(C, 40, 0), at(A, 60, 0), at(B, 80, 0),
                                        at(C, 100, 0)}, 48, {0, 3, 1, 4, 2, 5}},
        {"a draw passes over one it touches later in the run: stops there",
         {at(A, 0, 0), at(B, 20, 0), at(A, 40, 0), at(C, 60, 0), at(A, 65, 5)}, 48, {0, 2, 1, 3, 4}},
        {"beyond the look-ahead nothing is pulled forward",
         {at(A, 0, 0), at(B, 20, 0), at(C, 40, 0), at(B, 60, 0), at(A, 80, 0)}, 2, {0, 1, 3, 2, 4}},
        {"nothing to draw", {}, 48, {}},
    };
    for (const OrderCase& c : cases) {
        std::vector<int> order;
        batch_order(c.items, order, c.look_ahead);
        EXPECT_EQ(order, c.order) << c.what;
    }
}

TEST(QuadBatch, RandomFramesKeepEveryTouchingPairInOrderAndNeverTakeMoreCalls) {
    // A fixed seed, so a failing frame comes back on the next run.
    std::mt19937 rng(7);
    const void* textures[3] = {A, B, C};
    for (int frame = 0; frame < 200; ++frame) {
        // From 0 to 119 items, so an empty frame can come up too.
        std::vector<BatchItem> items(static_cast<std::size_t>(rng() % 120));
        for (BatchItem& it : items) {
            // About four draws in five use the ordinary blend, and the clip is -1, 0 or 1: enough
            // alike to join, enough different to break runs.
            it = at(textures[rng() % 3], static_cast<float>(rng() % 300), static_cast<float>(rng() % 300),
                    rng() % 5 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_ADD, static_cast<int>(rng() % 3) - 1);
        }
        std::vector<int> order;
        batch_order(items, order);
        ASSERT_EQ(order.size(), items.size());
        // The inverse of order: place[i] is when item i is sent. Starting from -1 shows an index
        // used twice, and with the sizes equal that also means no item was left out.
        std::vector<int> place(items.size(), -1);
        for (std::size_t k = 0; k < order.size(); ++k) {
            ASSERT_EQ(place[static_cast<std::size_t>(order[k])], -1) << "sent twice";
            place[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
        }
        for (std::size_t i = 0; i < items.size(); ++i)
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const BatchItem &a = items[i], &b = items[j];
                // Boxes that merely share an edge count as touching, such as 0 to 10 beside 10 to
                // 20; the whole-number positions make that happen. Texture, blend and clip play no
                // part here.
                const bool touching = a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
                if (touching) {
                    EXPECT_LT(place[i], place[j]) << "frame " << frame << ": " << i << " and " << j;
                }
            }
        // The order as asked is the yardstick. A, B, A lying apart is three runs as asked and two
        // once the second A joins the first.
        std::vector<int> as_asked(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) as_asked[i] = static_cast<int>(i);
        EXPECT_LE(batch_runs(items, order), batch_runs(items, as_asked));
    }
}

// Drawn through the batch into one surface and in order straight into another, with SDL's
// software renderer (which draws in the order it is given): the pixels must be the same.
class BatchPicture : public ::testing::Test {
protected:
    // Index 0 is drawn through the batch and index 1 directly. A texture belongs to the renderer
    // that made it, so each side gets its own three.
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            surface[i] = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
            ASSERT_NE(surface[i], nullptr);
            renderer[i] = SDL_CreateSoftwareRenderer(surface[i]);
            ASSERT_NE(renderer[i], nullptr);
            for (int t = 0; t < 3; ++t) texture[i][t] = make_texture(renderer[i], t);
        }
    }
    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            // Destroying a renderer frees its textures as well, so they are not destroyed one by
            // one. The surface it draws into has to go after it.
            SDL_DestroyRenderer(renderer[i]);
            SDL_FreeSurface(surface[i]);
        }
    }
    // A small picture with soft alpha, different for each t, so overlaps show their order.
    static SDL_Texture* make_texture(SDL_Renderer* r, int t) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 12, 12, 32, SDL_PIXELFORMAT_ARGB8888);
        auto* px = static_cast<Uint32*>(s->pixels);
        // Alpha runs from 120 to 230, so no pixel is opaque and what lies beneath shows through.
        // The colour sums stay within a byte: red reaches at most 60 * 2 + 10 * 11 = 230, and
        // green falls no lower than 35.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                px[y * s->pitch / 4 + x] = SDL_MapRGBA(s->format, static_cast<Uint8>(60 * t + 10 * x),
                                                      static_cast<Uint8>(200 - 15 * y), static_cast<Uint8>(90 * t),
                                                      static_cast<Uint8>(120 + 10 * ((x + y + t) % 12)));
        SDL_Texture* tex = SDL_CreateTextureFromSurface(r, s);
        SDL_FreeSurface(s);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        return tex;
    }
    static constexpr int kW = 160, kH = 160;
    SDL_Surface* surface[2] = {};
    SDL_Renderer* renderer[2] = {};
    SDL_Texture* texture[2][3] = {};
};

TEST_F(BatchPicture, AReorderedFrameLooksTheSameAsOneDrawnInOrder) {
    std::mt19937 rng(11);
    int fewer_calls_frames = 0;
    for (int frame = 0; frame < 20; ++frame) {
        for (int i = 0; i < 2; ++i) {
            // Both sides start from the same colour; the direct one may still hold the colour of
            // its last fill.
            SDL_SetRenderDrawColor(renderer[i], 20, 10, 40, 255);
            SDL_RenderClear(renderer[i]);
        }
        QuadBatch batch(renderer[0]);
        const SDL_Rect clip{30, 20, 90, 100};
        for (int n = 0; n < 60; ++n) {
            // Of the eight kinds, 1 turns the picture, 2 adds, 3 clips and 4 fills a plain
            // rectangle; the other four are ordinary copies.
            const int t = static_cast<int>(rng() % 3), kind = static_cast<int>(rng() % 8);
            // Positions from -10 to 139 with sides of 8 to 27 put some draws partly off the 160
            // pixel surface.
            const SDL_FRect dst{static_cast<float>(rng() % 150) - 10, static_cast<float>(rng() % 150) - 10,
                                static_cast<float>(8 + rng() % 20), static_cast<float>(8 + rng() % 20)};
            const double angle = kind == 1 ? static_cast<double>(rng() % 360) : 0;
            const SDL_FPoint centre{2, static_cast<float>(rng() % 30)};  // a pivot off the middle, even outside
            const SDL_Color colour{static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), 255,
                                   static_cast<Uint8>(100 + rng() % 156)};
            const SDL_BlendMode blend = kind == 2 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            const bool clipped = kind == 3;
            // Set anew for each draw, null included, so a clip does not carry over to the next
            // one.
            batch.set_clip(clipped ? &clip : nullptr);
            SDL_RenderSetClipRect(renderer[1], clipped ? &clip : nullptr);
            if (kind == 4) {
                batch.fill(&dst, 1, colour, SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawBlendMode(renderer[1], SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(renderer[1], colour.r, colour.g, colour.b, colour.a);
                SDL_RenderFillRectF(renderer[1], &dst);
                continue;
            }
            // Later draws change these same textures before the flush, so the pictures match only
            // if the batch uses the colour, alpha and blend that held at the time of copy().
            for (int i = 0; i < 2; ++i) {
                SDL_SetTextureColorMod(texture[i][t], colour.r, colour.g, colour.b);
                SDL_SetTextureAlphaMod(texture[i][t], colour.a);
                SDL_SetTextureBlendMode(texture[i][t], blend);
            }
            if (kind == 1) {
                batch.copy(texture[0][t], nullptr, dst, true, angle, &centre);
                SDL_RenderCopyExF(renderer[1], texture[1][t], nullptr, &dst, angle, &centre, SDL_FLIP_NONE);
            } else {
                batch.copy(texture[0][t], nullptr, dst);
                SDL_RenderCopyF(renderer[1], texture[1][t], nullptr, &dst);
            }
        }
        // Sends what is still waiting; the counts and pixels below are read after it.
        batch.flush();
        SDL_RenderSetClipRect(renderer[1], nullptr);
        if (batch.last_runs() < batch.last_draws()) ++fewer_calls_frames;
        // SDL may queue render commands, so both queues are emptied before the surfaces' memory is
        // compared.
        for (int i = 0; i < 2; ++i) SDL_RenderFlush(renderer[i]);
        ASSERT_EQ(std::memcmp(surface[0]->pixels, surface[1]->pixels, static_cast<std::size_t>(surface[0]->pitch) * kH),
                  0)
            << "frame " << frame;
    }
    // Guards against an empty success: a batch that joined nothing would pass the pixel comparison
    // as well.
    EXPECT_GT(fewer_calls_frames, 0) << "the frames never joined a draw";
}

}  // namespace
}  // namespace hs::sdl

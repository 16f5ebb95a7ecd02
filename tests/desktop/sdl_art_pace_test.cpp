// Art made off the frame: what the raster worker finished becomes textures about a window's
// worth of pixels a frame, and art made ahead of need is rasterised on the worker, never in the
// call that asks for it. Drawn with SDL's software renderer into a surface.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "backends/sdl/sprite_art.h"

namespace hs::sdl {
namespace {

class ArtPaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        art = std::make_unique<SpriteArt>(renderer, SDL_PIXELFORMAT_ARGB8888);
        std::string error;
        ASSERT_TRUE(art->load(std::string(HENSTORM_CONTENT_DIR) + "/art", &error)) << error;
    }
    void TearDown() override {
        art.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    // Frames of finish_prepared() until nothing is pending: the most pictures one frame made.
    int most_made_in_a_frame() {
        int most = 0;
        for (int i = 0; i < 5000; ++i) {
            const std::size_t before = art->cached();
            const bool pending = art->finish_prepared();
            most = std::max(most, static_cast<int>(art->cached() - before));
            if (!pending) return most;
            SDL_Delay(1);
        }
        ADD_FAILURE() << "the worker never finished";
        return most;
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SpriteArt> art;
};

TEST_F(ArtPaceTest, LargeArtFinishedTogetherBecomesTexturesOneAFrame) {
    const SpriteInfo* logo = art->find("ui_logo");
    const SpriteInfo* lock = art->find("ui_lock");
    ASSERT_TRUE(logo && lock);
    // Each is more than half of a 1080 x 1920 window's pixels.
    art->prepare(*logo, 1200, 1200);
    art->prepare(*lock, 1300, 1300);
    SDL_Delay(1500);  // the worker is given time to finish both before the first frame takes them
    EXPECT_EQ(most_made_in_a_frame(), 1);
    EXPECT_EQ(art->cached(), 2u);

    // Small art finished together is all made in one frame.
    const char* small[] = {"ui_logo", "ui_lock"};
    for (int size = 40; size < 100; size += 10)
        for (const char* name : small) art->prepare(*art->find(name), static_cast<float>(size), static_cast<float>(size));
    SDL_Delay(1500);
    EXPECT_GT(most_made_in_a_frame(), 1);
    EXPECT_EQ(art->cached(), 14u);
}

TEST_F(ArtPaceTest, ArtMadeAheadIsRasterisedOnTheWorkerAndCachedLikeDrawnArt) {
    constexpr float kPxPerUnit = 60;
    const std::size_t made = art->made();
    ASSERT_TRUE(art->warm(kPxPerUnit));
    EXPECT_EQ(art->made(), made) << "nothing is rasterised in the call that asks for it";
    int calls = 1;
    while (art->warm(kPxPerUnit) && calls < 100000) {
        ++calls;
        SDL_Delay(1);
    }
    ASSERT_FALSE(art->warm(kPxPerUnit)) << "every sprite made ahead in the end";
    const std::size_t warmed = art->made() - made;
    EXPECT_GT(warmed, 1u);
    EXPECT_EQ(art->cached(), warmed);
    EXPECT_FALSE(art->finish_prepared()) << "nothing left on the worker";
    // Not pinned to a scene: unused, it is released as drawn art is.
    for (int i = 0; i < 1300; ++i) art->end_frame();
    EXPECT_LT(art->cached(), warmed);
}

}  // namespace
}  // namespace hs::sdl

// A large opaque backdrop held by rows: the rows about to be drawn are always its own pixels,
// rows far from view are given back (they read as zeros until read in again), and a file that
// cannot be read back makes the picture be made again instead of showing what is lost.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backends/sdl/art_disk_cache.h"
#include "backends/sdl/art_rows.h"
#include "backends/sdl/sprite_art.h"

namespace hs::sdl {
namespace {

namespace fs = std::filesystem;

fs::path test_dir() {
    return fs::temp_directory_path() /
           ("henstorm-art-rows-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

uint32_t pixel_at(int x, int y) { return 0xff000000u | (static_cast<uint32_t>(x * 2654435761u ^ y * 40503u) & 0xffffffu); }

// A picture of kW x kH distinct pixels, one page a row, in memory of its own pages (as a
// texture's pixels are) and in its file.
class ArtRowsTest : public ::testing::Test {
protected:
    static constexpr int kW = 1024, kH = 600;
    void SetUp() override {
        dir = test_dir();
        fs::remove_all(dir);
        fs::create_directories(dir);
        bytes = static_cast<std::size_t>(kW) * 4 * kH;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        pixels = static_cast<uint32_t*>(p);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) pixels[y * kW + x] = pixel_at(x, y);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, kW, kH, 32, kW * 4, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(s, nullptr);
        file = (dir / "back.rows").string();
        ASSERT_TRUE(write_art_file(file, 0, s));
        SDL_FreeSurface(s);
    }
    void TearDown() override {
        munmap(pixels, bytes);
        fs::remove_all(dir);
    }
    std::unique_ptr<ArtRows> rows() {
        return std::make_unique<ArtRows>(reinterpret_cast<unsigned char*>(pixels), kW * 4, kW * 4, kH, file);
    }
    // Rows [y0, y1) hold the picture's own pixels.
    bool intact(int y0, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kW; x += 97)
                if (pixels[y * kW + x] != pixel_at(x, y)) return false;
        return true;
    }
    bool blank(int y) const { return pixels[y * kW] == 0 && pixels[y * kW + kW - 1] == 0; }

    fs::path dir;
    std::string file;
    uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
};

// A view of 200 rows scrolling over the picture both ways, a row or several a frame, and
// jumping to the far end (the tile coming round): what is shown is the picture each frame,
// and what is held stays near it.
TEST_F(ArtRowsTest, RowsShownAreThePicturesAndRowsFarAwayAreGivenBack) {
    auto r = rows();
    ASSERT_TRUE(r->start());
    struct Move {
        int from, to, step;
    };
    const Move moves[] = {{0, 400, 1}, {400, 0, -4}, {380, 390, 2}, {0, 0, 1}, {400, 350, -1}};
    constexpr int kView = 200;
    for (const Move& m : moves) {
        SCOPED_TRACE("view from row " + std::to_string(m.from) + " to " + std::to_string(m.to));
        for (int top = m.from;; top += m.step) {
            ASSERT_TRUE(r->show(top, top + kView));
            ASSERT_TRUE(intact(top, top + kView)) << "view at row " << top;
            r->end_frame();
            EXPECT_LE(r->first(), top);
            EXPECT_GE(r->last(), top + kView);
            EXPECT_LE(r->last() - r->first(), kView + 4 * ArtRows::kMargin);
            if (top == m.to) break;
        }
        // Rows well away from the view were given back.
        const int far = r->first() > 3 * ArtRows::kMargin ? 0 : kH - 1;
        if (far < r->first() || far >= r->last()) {
            EXPECT_TRUE(blank(far)) << "row " << far;
        }
    }
}

// Shown a window that reaches past either end of the picture, and nothing (off screen).
TEST_F(ArtRowsTest, ViewsPastTheEndsAndFramesThatShowNothing) {
    auto r = rows();
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(r->show(-150, 50));
    r->end_frame();
    EXPECT_TRUE(intact(0, 50));
    EXPECT_TRUE(blank(kH - 1));
    for (int i = 0; i < 5; ++i) r->end_frame();  // off screen: what is held stays
    EXPECT_TRUE(intact(0, 50));
    ASSERT_TRUE(r->show(kH - 30, kH + 200));
    r->end_frame();
    EXPECT_TRUE(intact(kH - 30, kH));
    EXPECT_TRUE(r->show(kH, kH + 10));  // nothing of it in view
}

// Before its file is written every row stays; the same art shown in two places at once (one
// sprite as both tiles) holds every row again and lets none go after.
TEST_F(ArtRowsTest, NotStartedOrShownTwiceAFrameHoldsEveryRow) {
    auto r = rows();
    ASSERT_TRUE(r->show(0, 100));
    r->end_frame();
    EXPECT_FALSE(r->started());
    EXPECT_TRUE(intact(0, kH));

    ASSERT_TRUE(r->start());
    ASSERT_TRUE(r->show(0, 100));
    r->end_frame();
    EXPECT_TRUE(blank(kH - 1));
    ASSERT_TRUE(r->show(0, 100));
    ASSERT_TRUE(r->show(400, 500));
    r->end_frame();
    EXPECT_EQ(r->first(), 0);
    EXPECT_EQ(r->last(), kH);
    EXPECT_TRUE(intact(0, kH));
    EXPECT_FALSE(r->started());
    ASSERT_TRUE(r->show(0, 100));
    r->end_frame();
    EXPECT_TRUE(intact(0, kH));
}

TEST_F(ArtRowsTest, AFileNotThePicturesIsRefusedAndOneCutShortFailsTheRead) {
    ArtRows other(reinterpret_cast<unsigned char*>(pixels), kW * 4, kW * 4, kH - 1, file);
    EXPECT_FALSE(other.start());  // another height
    ArtRows missing(reinterpret_cast<unsigned char*>(pixels), kW * 4, kW * 4, kH, file + ".none");
    EXPECT_FALSE(missing.start());

    auto r = rows();
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(r->show(0, 100));
    r->end_frame();
    fs::resize_file(file, art_file_pixels_offset() + 200u * kW * 4);
    EXPECT_FALSE(r->show(450, 550));
    EXPECT_TRUE(r->failed());
    EXPECT_FALSE(r->started());
}

// Through the art cache on a software renderer: a backdrop drawn a band at a time holds
// little more than its band once its file is written, and every band drawn is the picture
// it drew while it was whole.
TEST(ArtRowsCache, ABackdropDrawnByBandsHoldsItsBandAndDrawsTheSamePicture) {
    const fs::path dir = test_dir();
    fs::remove_all(dir);
    SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, 544, 960, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(window, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(window);
    ASSERT_NE(renderer, nullptr);
    {
        SpriteArt art(renderer, SDL_PIXELFORMAT_RGB888);
        std::string error;
        ASSERT_TRUE(art.load(std::string(HENSTORM_CONTENT_DIR) + "/art", &error)) << error;
        art.set_disk_cache(dir.string());
        art.store_first_screen();
        const SpriteInfo* back = art.find("bg_space_1");
        ASSERT_NE(back, nullptr);
        SpriteArt::Texture t = art.texture(*back, 544, 960);
        ASSERT_NE(t.texture, nullptr);
        ASSERT_EQ(t.h, 960);
        auto draw = [&](int y0, int y1) {
            art.show_rows(t.texture, y0, y1);
            const SDL_Rect band{0, y0, t.w, y1 - y0};
            SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(renderer, t.texture, &band, &band);
            SDL_RenderFlush(renderer);
            const auto* px = static_cast<const uint32_t*>(window->pixels);
            return std::vector<uint32_t>(px + static_cast<std::size_t>(y0) * window->pitch / 4,
                                         px + static_cast<std::size_t>(y1) * window->pitch / 4);
        };
        const std::vector<uint32_t> whole = draw(0, 960);
        art.finish_storing();
        art.end_frame();
        int first = 0, last = 0;
        ASSERT_TRUE(art.rows_held(t.texture, &first, &last));
        for (int y0 : {700, 600, 100, 820}) {
            SCOPED_TRACE("band at row " + std::to_string(y0));
            const std::vector<uint32_t> band = draw(y0, y0 + 100);
            art.end_frame();
            EXPECT_TRUE(std::equal(band.begin(), band.end(),
                                   whole.begin() + static_cast<std::ptrdiff_t>(y0) * window->pitch / 4));
            ASSERT_TRUE(art.rows_held(t.texture, &first, &last));
            EXPECT_LE(first, y0);
            EXPECT_GE(last, y0 + 100);
            EXPECT_LE(last - first, 100 + 4 * ArtRows::kMargin);
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(window);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hs::sdl

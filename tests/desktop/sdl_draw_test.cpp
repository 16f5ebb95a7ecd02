// Drawing less: opaque backdrops that together cover the field hide what lies under them, so
// neither that nor the field's fill is drawn; a gap between the tiles, a faded or a turned
// tile draws everything again. Drawn with SDL's software renderer into a surface.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "backends/headless/headless.h"
#include "backends/sdl/blit_format.h"
#include "backends/sdl/draw.h"
#include "backends/sdl/raster_worker.h"
#include "backends/sdl/renderer_choice.h"
#include "backends/sdl/sprite_art.h"
#include "backends/sdl/text.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace hs::sdl {
namespace {

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        art = std::make_unique<SpriteArt>(renderer);
        std::string error;
        ASSERT_TRUE(art->load(std::string(HENSTORM_CONTENT_DIR) + "/art", &error)) << error;
        text = std::make_unique<TextCache>(renderer, "");
        drawer = std::make_unique<FrameDrawer>(renderer, *art, *text);
        drawer->set_letterbox(fit_letterbox(540, 960));
        register_visual_types();
        engine = headless::make_engine();
    }
    void TearDown() override {
        engine.reset();
        drawer.reset();
        text.reset();
        art.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    SpriteRenderer* sprite(const char* name, Vec3 at, int order, Vec3 scale = {1, 1, 1}) {
        SceneObject& o = engine->create(name);
        o.set_position(at);
        o.set_local_scale(scale);
        auto* s = o.add<SpriteRenderer>();
        s->sprite = name;
        s->sortingOrder = order;
        return s;
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SpriteArt> art;
    std::unique_ptr<TextCache> text;
    std::unique_ptr<FrameDrawer> drawer;
    std::unique_ptr<Engine> engine;
};

TEST_F(DrawTest, OpaqueTilesCoveringTheFieldHideWhatLiesUnder) {
    // Two backdrop tiles scrolled half-way (one mirrored, as the scrolling backdrop has them),
    // a planet under them and a chicken over them.
    sprite("bg_planet", {0, 0, 9}, -200);
    sprite("bg_space_1", {0, -5, 8}, -100);
    SpriteRenderer* high = sprite("bg_space_1", {0, 6.98f, 8}, -100, {1, -1, 1});
    sprite("chicken_plain", {0, 0, 0}, 10);
    engine->frame(1.0f / 60);

    struct Case {
        const char* what;
        Vec3 high_at;
        float alpha;
        float turn;
        bool covered;
    } cases[] = {{"tiles meet", {0, 6.98f, 8}, 1, 0, true},
                 {"a gap between them", {0, 8.5f, 8}, 1, 0, false},
                 {"the upper one faded", {0, 6.98f, 8}, 0.5f, 0, false},
                 {"the upper one turned", {0, 6.98f, 8}, 1, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        high->object().set_position(c.high_at);
        high->color.a = c.alpha;
        high->object().set_rotation(c.turn);
        drawer->draw(*engine);
        EXPECT_EQ(drawer->covered(), c.covered);
        EXPECT_EQ(drawer->sprites_drawn(), c.covered ? 3 : 4);  // the planet only when seen
    }
}

// The colour of the drawn surface at a pixel.
SDL_Color pixel(SDL_Surface* s, int x, int y) {
    Uint32 v = static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x];
    SDL_Color c;
    SDL_GetRGBA(v, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

TEST_F(DrawTest, PlainColourPanelsBlendOverTheFieldAndFillFromTheLeft) {
    // A half-transparent red shade of 400 x 400 canvas units in the middle: 200 x 200 pixels.
    SceneObject& canvas = engine->create("Canvas");
    canvas.add<Canvas>();
    SceneObject& shade = engine->create("Shade", &canvas);
    shade.add<UIRect>()->size = {400, 400};
    Image* image = shade.add<Image>();
    image->color = {1, 0, 0, 0.5f};
    engine->frame(1.0f / 60);
    const SDL_Color field{10, 8, 31, 255};  // the field's own colour, FrameDrawer::field_color

    struct Case {
        float fill;
        int x;
        bool shaded;
    } cases[] = {{1, 175, true}, {1, 365, true}, {1, 165, false}, {1, 375, false},
                 {0.5f, 175, true}, {0.5f, 265, true}, {0.5f, 275, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fill " << c.fill << " at x " << c.x);
        image->fillAmount = c.fill;
        drawer->draw(*engine);
        SDL_RenderPresent(renderer);
        SDL_Color got = pixel(surface, c.x, 480);
        if (c.shaded) {
            EXPECT_NEAR(got.r, (255 + field.r) / 2, 2);
            EXPECT_NEAR(got.b, field.b / 2, 2);
        } else {
            EXPECT_EQ(got.r, field.r);
            EXPECT_EQ(got.b, field.b);
        }
    }
}

// Large tinted art (the level map's world bands) is drawn from a copy with the tint in its
// pixels once its tint has held for a few frames; it looks as the renderer's own tinting did.
TEST_F(DrawTest, LargeTintedArtIsDrawnFromATintedCopyThatLooksTheSame) {
    SceneObject& canvas = engine->create("Canvas");
    canvas.add<Canvas>();
    SceneObject& band = engine->create("Band", &canvas);
    band.add<UIRect>()->size = {1000, 1700};
    Image* image = band.add<Image>();
    image->sprite = "ui_world_band";
    image->color = {1.0f, 0.65f, 0.3f, 0.9f};
    engine->frame(1.0f / 60);
    const int xs[] = {40, 50, 130, 270, 400, 490}, ys[] = {60, 90, 300, 480, 700, 900};
    auto draw = [&] {
        drawer->draw(*engine);
        SDL_RenderPresent(renderer);
        art->end_frame();
    };

    art->set_tinting(false);
    draw();
    std::vector<SDL_Color> want;
    for (int y : ys)
        for (int x : xs) want.push_back(pixel(surface, x, y));
    EXPECT_EQ(art->tinted_count(), 0u);

    art->set_tinting(true);
    draw();  // a tint just asked for is not copied yet
    EXPECT_EQ(art->tinted_count(), 0u);
    for (int f = 0; f < 5; ++f) draw();
    ASSERT_EQ(art->tinted_count(), 1u);
    std::size_t i = 0;
    for (int y : ys)
        for (int x : xs) {
            SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
            SDL_Color got = pixel(surface, x, y), w = want[i++];
            EXPECT_NEAR(got.r, w.r, 4);
            EXPECT_NEAR(got.g, w.g, 4);
            EXPECT_NEAR(got.b, w.b, 4);
        }

    // A fade changes the tint every frame: the renderer tints it, no copy is made per frame.
    for (int f = 0; f < 5; ++f) {
        image->color.a = 0.8f - 0.1f * f;
        draw();
    }
    EXPECT_EQ(art->tinted_count(), 1u);
    // Settled at the last tint: that one is copied, and the first, no longer drawn, goes.
    for (int f = 0; f < 130; ++f) draw();
    EXPECT_EQ(art->tinted_count(), 1u);
    art->unpin_all();  // a new scene is being prepared: the copies go at once
    EXPECT_EQ(art->tinted_count(), 0u);
    for (int f = 0; f < 6; ++f) draw();
    EXPECT_EQ(art->tinted_count(), 1u);
    art->clear();
    EXPECT_EQ(art->tinted_count(), 0u);
}

// A tinted copy made off the game thread has the very pixels of the renderer's own tinted copy
// (a copy with colour and alpha modulation, blending off), whatever format the art is kept in.
TEST(TintedSurface, HasThePixelsOfTheRenderersTintedCopy) {
    constexpr int kW = 256, kH = 8;  // every channel value, and alphas spread over them
    const uint32_t tints[] = {0xffa64de6u, 0x7f80ff80u, 0x102030ffu, 0xffffff01u, 0x01fe7f00u};
    for (uint32_t format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB888})
        for (uint32_t tint : tints) {
            SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(format) << " tint " << std::hex << tint);
            SDL_Surface* art = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
            ASSERT_NE(art, nullptr);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    static_cast<Uint32*>(art->pixels)[y * art->pitch / 4 + x] =
                        SDL_MapRGBA(art->format, static_cast<Uint8>(x), static_cast<Uint8>(x * 7 + y * 31),
                                    static_cast<Uint8>(255 - x), static_cast<Uint8>(x * 3 + y * 37));
            SDL_Surface* want = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
            SDL_Renderer* r = SDL_CreateSoftwareRenderer(want);
            SDL_Texture* tex = SDL_CreateTextureFromSurface(r, art);
            ASSERT_NE(tex, nullptr);
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
            SDL_SetTextureColorMod(tex, static_cast<Uint8>(tint >> 24), static_cast<Uint8>(tint >> 16),
                                   static_cast<Uint8>(tint >> 8));
            SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(tint));
            ASSERT_EQ(SDL_RenderCopy(r, tex, nullptr, nullptr), 0);
            SDL_RenderFlush(r);

            SDL_Surface* got = tinted_surface(SDL_DuplicateSurface(art), tint);
            ASSERT_NE(got, nullptr);
            ASSERT_EQ(got->format->format, Uint32{SDL_PIXELFORMAT_ARGB8888});
            int wrong = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const Uint32 g = static_cast<const Uint32*>(got->pixels)[y * got->pitch / 4 + x];
                    const Uint32 w = static_cast<const Uint32*>(want->pixels)[y * want->pitch / 4 + x];
                    if (g != w && wrong++ == 0) ADD_FAILURE() << "at " << x << ", " << y << std::hex << ": " << g << " != " << w;
                }
            EXPECT_EQ(wrong, 0);
            SDL_FreeSurface(got);
            SDL_DestroyTexture(tex);
            SDL_DestroyRenderer(r);
            SDL_FreeSurface(want);
            SDL_FreeSurface(art);
        }
}

// Tinted art in a scene being prepared (the level map's world bands behind the loading screen)
// has its copy made ahead: the scene's first frame draws from it, however long the loading
// screen showed, and it looks as the renderer's own tinting does. Untinted art gets none.
TEST_F(DrawTest, TintedArtOfAPreparedSceneIsCopiedAheadAndLooksTheSame) {
    SceneObject& canvas = engine->create("Canvas");
    canvas.add<Canvas>();
    auto band = [&](const char* name, Color c) {
        SceneObject& o = engine->create(name, &canvas);
        o.add<UIRect>()->size = {1000, 1700};
        Image* image = o.add<Image>();
        image->sprite = "ui_world_band";
        image->color = c;
        return image;
    };
    Image* tinted = band("Tinted", {1.0f, 0.65f, 0.3f, 0.9f});
    Image* plain = band("Plain", {1, 1, 1, 1});
    engine->frame(1.0f / 60);
    const int xs[] = {40, 130, 270, 400, 490}, ys[] = {60, 300, 480, 700, 900};
    auto draw = [&] {
        drawer->draw(*engine);
        SDL_RenderPresent(renderer);
        art->end_frame();
    };
    auto pixels = [&] {
        std::vector<SDL_Color> out;
        for (int y : ys)
            for (int x : xs) out.push_back(pixel(surface, x, y));
        return out;
    };
    plain->color.a = 0;  // the tinted band alone, tinted by the renderer
    art->set_tinting(false);
    draw();
    const std::vector<SDL_Color> want = pixels();
    plain->color.a = 1;
    art->clear();

    art->set_tinting(true);
    const std::vector<SceneObject*> roots{&canvas};
    int frames = 0;
    while (!drawer->prepare(*engine, roots) && frames++ < 2000) SDL_Delay(1);
    ASSERT_TRUE(drawer->prepare(*engine, roots));
    EXPECT_EQ(art->tinted_count(), 1u);  // the plain band has none
    for (int f = 0; f < 130; ++f) art->end_frame();  // the loading screen shows on
    EXPECT_EQ(art->tinted_count(), 1u);

    plain->color.a = 0;
    tinted->color.a = 0.9f;
    draw();  // the first frame: drawn from the copy already
    EXPECT_EQ(art->tinted_count(), 1u);
    const std::vector<SDL_Color> got = pixels();
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "at " << xs[i % 5] << ", " << ys[i / 5]);
        EXPECT_NEAR(got[i].r, want[i].r, 4);
        EXPECT_NEAR(got[i].g, want[i].g, 4);
        EXPECT_NEAR(got[i].b, want[i].b, 4);
    }
}

TEST_F(DrawTest, ArtIsMadeAtItsDrawnSizeAndOnceForArtThatKeepsChangingSize) {
    const SpriteInfo* chicken = art->find("chicken_plain");
    ASSERT_NE(chicken, nullptr);
    const float aspect = chicken->size.x / chicken->size.y;
    auto made_at = [&](float w) { return art->texture(*chicken, w, w / aspect); };

    SpriteArt::Texture first = made_at(53.4f);
    EXPECT_EQ(first.w, 53);  // exactly its drawn width, so it is copied one to one
    const std::size_t made = art->made();
    EXPECT_EQ(made_at(53.4f).texture, first.texture);
    EXPECT_EQ(art->made(), made);

    // A pulse: new sizes frame after frame share one rasterisation, a little larger.
    SpriteArt::Texture pulse = made_at(60.2f);
    for (float w : {61.7f, 63.0f, 60.9f}) {
        art->end_frame();
        EXPECT_EQ(made_at(w).texture, pulse.texture);
    }
    EXPECT_EQ(art->made(), made + 1);
    EXPECT_GE(pulse.w, 64);

    // Settled at a new size long after: made exactly again.
    for (int i = 0; i < 60; ++i) art->end_frame();
    EXPECT_EQ(made_at(80.0f).w, 80);
}

TEST(OneToOne, ArtWithinAPixelOfItsDrawnSizeIsCopiedOnWholePixels) {
    struct Case {
        SDL_FRect dst;
        int tex_w, tex_h;
        SDL_FRect want;
    } cases[] = {{{10.3f, 20.6f, 53.4f, 40.2f}, 53, 40, {11, 21, 53, 40}},
                 {{-4.2f, 0, 100.9f, 50}, 101, 50, {-4, 0, 101, 50}},
                 {{10, 20, 53.4f, 40.2f}, 64, 48, {10, 20, 53.4f, 40.2f}},  // stretched: left alone
                 {{10, 20, 53, 40}, 53, 38, {10, 20, 53, 40}}};
    for (const Case& c : cases) {
        SDL_FRect d = c.dst;
        one_to_one(d, c.tex_w, c.tex_h);
        EXPECT_FLOAT_EQ(d.x, c.want.x);
        EXPECT_FLOAT_EQ(d.y, c.want.y);
        EXPECT_FLOAT_EQ(d.w, c.want.w);
        EXPECT_FLOAT_EQ(d.h, c.want.h);
    }
}

TEST_F(DrawTest, ArtPreparedWhileKeepingOutlivesUnpinningAndLongDisuse) {
    const SpriteInfo* logo = art->find("ui_logo");
    const SpriteInfo* lock = art->find("ui_lock");
    ASSERT_TRUE(logo && lock);
    art->set_keeping(true);
    art->prepare(*logo, 300, 100);
    art->set_keeping(false);
    art->prepare(*lock, 50, 50);
    for (int i = 0; i < 2000 && art->finish_prepared(); ++i) SDL_Delay(1);
    art->unpin_all();
    for (int i = 0; i < 1300; ++i) art->end_frame();  // far past the time unused art is kept

    const std::size_t made = art->made();
    art->texture(*logo, 300, 100);
    EXPECT_EQ(art->made(), made);  // kept: no rasterisation
    art->texture(*lock, 50, 50);
    EXPECT_EQ(art->made(), made + 1);  // released meanwhile, made again
}

TEST_F(DrawTest, AnUpsideDownBackdropIsItsUprightArtRowByRow) {
    // One backdrop tile over the whole field, upright, then upside down.
    SpriteRenderer* tile = sprite("bg_space_1", {0, 0, 8}, -100);
    engine->frame(1.0f / 60);
    drawer->draw(*engine);
    SDL_RenderPresent(renderer);
    SDL_Surface* upright = SDL_DuplicateSurface(surface);
    ASSERT_NE(upright, nullptr);
    const std::size_t made = art->made();

    tile->object().set_local_scale({1, -1, 1});
    drawer->draw(*engine);
    SDL_RenderPresent(renderer);
    EXPECT_EQ(art->made(), made);  // no mirrored copy of the art was made
    // The tile is 960 pixels tall, centred on the 960-pixel field: row y shows row 959 - y.
    int differing = 0;
    for (int y : {0, 100, 333, 479, 480, 700, 959})
        for (int x : {5, 130, 270, 401, 535}) {
            SDL_Color want = pixel(upright, x, 959 - y), got = pixel(surface, x, y);
            differing += want.r != got.r || want.g != got.g || want.b != got.b;
        }
    EXPECT_EQ(differing, 0);
    // The art is not symmetric top to bottom, so the same rows unmirrored would differ.
    int asymmetric = 0;
    for (int y : {0, 100, 333, 700})
        for (int x : {5, 130, 270, 401, 535}) asymmetric += pixel(upright, x, y).r != pixel(upright, x, 959 - y).r;
    EXPECT_GT(asymmetric, 0);
    SDL_FreeSurface(upright);
}

// The scrolling backdrop as a level has it (two tiles, one upside down, the star field over
// them at another offset, also in two tiles), a chicken and the craft, drawn into a surface of
// the window's format: with art in the rasteriser's own format (target 0), or in the formats
// the software renderer blits fastest, sparse art run by run.
SDL_Surface* draw_level_scene(uint32_t target, float stars_at, bool* sparse) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_Surface* out = nullptr;
    {
        SpriteArt art(renderer, target);
        std::string error;
        EXPECT_TRUE(art.load(std::string(HENSTORM_CONTENT_DIR) + "/art", &error)) << error;
        TextCache text(renderer, "");
        FrameDrawer drawer(renderer, art, text);
        drawer.set_letterbox(fit_letterbox(540, 960));
        register_visual_types();
        std::unique_ptr<Engine> engine = headless::make_engine();
        auto add = [&](const char* name, Vec3 at, int order, Vec3 scale) {
            SceneObject& o = engine->create(name);
            o.set_position(at);
            o.set_local_scale(scale);
            o.add<SpriteRenderer>()->sprite = name;
            o.get<SpriteRenderer>()->sortingOrder = order;
        };
        add("bg_world_1", {0, -4, 8}, -100, {1, 1, 1});
        add("bg_world_1", {0, 7.98f, 8}, -100, {1, -1, 1});
        add("bg_stars", {0, stars_at, 8}, -90, {1, 1, 1});
        add("bg_stars", {0, stars_at + 11.98f, 8}, -90, {1, -1, 1});
        add("chicken_plain", {0.5f, 2, 0}, 10, {1, 1, 1});
        add("player_ship", {-1, -3, 0}, 20, {1, 1, 1});
        engine->frame(1.0f / 60);
        drawer.draw(*engine);
        SDL_RenderPresent(renderer);
        if (sparse) {
            const SpriteInfo* stars = art.find("bg_stars");
            const std::size_t made = art.made();  // the field is 544 pixels wide: the art as drawn
            *sparse = stars && art.runs(art.texture(*stars, 544, 960).texture) != nullptr && art.made() == made;
        }
        out = SDL_DuplicateSurface(surface);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return out;
}

TEST(BlitFormats, ArtInTheWindowsFormatAndSparseArtByRunsLookAsBefore) {
    for (float stars_at : {0.0f, -3.3f, -7.1f}) {
        SCOPED_TRACE(stars_at);
        bool sparse = false;
        SDL_Surface* plain = draw_level_scene(0, stars_at, nullptr);
        SDL_Surface* fast = draw_level_scene(SDL_PIXELFORMAT_RGB888, stars_at, &sparse);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(fast, nullptr);
        EXPECT_TRUE(sparse);  // the star field is drawn by its runs
        // The fast path rounds its blend a little differently; nothing may go missing.
        int worst = 0, differing = 0, stars = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 540; ++x) {
                SDL_Color a = pixel(plain, x, y), b = pixel(fast, x, y);
                int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                worst = std::max(worst, d);
                differing += d > 0;
                stars += a.r > 200 && a.g > 200 && a.b > 200;
            }
        EXPECT_LE(worst, 4);
        EXPECT_LT(differing, 540 * 960 / 20);
        EXPECT_GT(stars, 20);  // the scene shows stars to compare
        SDL_FreeSurface(plain);
        SDL_FreeSurface(fast);
    }
}

// The star field alone over a plain backdrop, turned and mirrored as given: with art in the
// rasteriser's own format (target 0: whole art), or in the fast formats, where it keeps only
// its runs' pixels. *held: the texture's own pixels against the art's.
SDL_Surface* draw_stars(uint32_t target, float degrees, Vec3 scale, double* held) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_Surface* out = nullptr;
    {
        SpriteArt art(renderer, target);
        std::string error;
        EXPECT_TRUE(art.load(std::string(HENSTORM_CONTENT_DIR) + "/art", &error)) << error;
        TextCache text(renderer, "");
        FrameDrawer drawer(renderer, art, text);
        drawer.set_letterbox(fit_letterbox(540, 960));
        register_visual_types();
        std::unique_ptr<Engine> engine = headless::make_engine();
        SceneObject& back = engine->create("bg_world_1");
        back.set_position({0, 0, 8});
        back.add<SpriteRenderer>()->sprite = "bg_world_1";
        back.get<SpriteRenderer>()->sortingOrder = -100;
        SceneObject& o = engine->create("bg_stars");
        o.set_position({0, -1.3f, 8});
        o.set_local_scale(scale);
        o.set_rotation(degrees);
        o.add<SpriteRenderer>()->sprite = "bg_stars";
        engine->frame(1.0f / 60);
        drawer.draw(*engine);
        SDL_RenderPresent(renderer);
        if (held) {
            const SpriteInfo* stars = art.find("bg_stars");
            SpriteArt::Texture t = art.texture(*stars, 544, 960);
            int w = 0, h = 0;
            SDL_QueryTexture(t.texture, nullptr, nullptr, &w, &h);
            *held = double(w) * h / (double(t.w) * t.h);
        }
        out = SDL_DuplicateSurface(surface);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return out;
}

TEST(CellRuns, SparseArtKeepsOnlyItsRunsAndLooksTheSameTurnedOrMirrored) {
    const struct {
        float degrees;
        Vec3 scale;
    } cases[] = {{0, {1, 1, 1}}, {0, {1, -1, 1}}, {0, {-1, 1, 1}}, {0, {-1, -1, 1}}, {90, {1, 1, 1}},
                 {180, {-1, 1, 1}}, {33, {1, 1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, scale " << c.scale.x << " " << c.scale.y);
        double held = 1;
        SDL_Surface* whole = draw_stars(0, c.degrees, c.scale, nullptr);
        SDL_Surface* packed = draw_stars(SDL_PIXELFORMAT_RGB888, c.degrees, c.scale, &held);
        ASSERT_NE(whole, nullptr);
        ASSERT_NE(packed, nullptr);
        EXPECT_LT(held, 0.3);  // the star field's texture is a fraction of the art
        int worst = 0, differing = 0, stars = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 540; ++x) {
                SDL_Color a = pixel(whole, x, y), b = pixel(packed, x, y);
                int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                worst = std::max(worst, d);
                differing += d > 4;
                stars += a.r > 200 && a.g > 200 && a.b > 200;
            }
        EXPECT_GT(stars, 20);  // there are stars to compare
        if (std::fmod(c.degrees, 90.0f) == 0) {
            EXPECT_LE(worst, 4);
        } else {
            // Turned by any angle, each run is turned on its own: its edges round apart, by a
            // few pixels at most.
            EXPECT_LT(differing, 540 * 960 / 1000);
        }
        SDL_FreeSurface(whole);
        SDL_FreeSurface(packed);
    }
}

TEST(CellRuns, OnlyLargeSparseArtIsSplitIntoTheRunsThatHoldItsPixels) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<SDL_Rect> dots;  // filled with alpha 255
        bool split;
        std::vector<CellRuns::Run> runs;
    } cases[] = {
        {"small art", 256, 256, {{3, 3, 2, 2}}, false, {}},
        {"clear art", 600, 600, {}, true, {}},
        {"two dots in a band, one in a cell's corner",
         600,
         600,
         {{40, 70, 1, 1}, {70, 90, 2, 2}, {599, 599, 1, 1}},
         true,
         {{32, 64, 64, 32}, {576, 576, 24, 24}}},
        {"dense art", 600, 600, {{0, 0, 600, 400}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 0));  // clear, colour aside
        for (const SDL_Rect& d : c.dots) SDL_FillRect(s, &d, SDL_MapRGBA(s->format, 255, 255, 255, 255));
        CellRuns r;
        EXPECT_EQ(find_cell_runs(s, r), c.split);
        ASSERT_EQ(r.runs.size(), c.runs.size());
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(r.runs[i].x, c.runs[i].x);
            EXPECT_EQ(r.runs[i].y, c.runs[i].y);
            EXPECT_EQ(r.runs[i].w, c.runs[i].w);
            EXPECT_EQ(r.runs[i].h, c.runs[i].h);
        }
        if (c.split) {
            ASSERT_EQ(r.band_first.size(), static_cast<std::size_t>((c.h + 31) / 32 + 1));
            EXPECT_EQ(r.band_first.back(), static_cast<int>(r.runs.size()));
        }
        SDL_FreeSurface(s);
    }
}

// Text with the game's own font (found as the game finds it).
class TextCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        font = find_font_file(&error);
        if (font.empty()) GTEST_SKIP() << error;
        surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(TTF_Init(), 0);
        text = std::make_unique<TextCache>(renderer, font);
    }
    void TearDown() override {
        text.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        if (!font.empty()) TTF_Quit();
    }
    std::string font;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TextCache> text;
};

TEST_F(TextCacheTest, ACountingLabelsNumbersGoSoonWhileLastingAndPreparedTextsStay) {
    text->prepare("胜利", 48, 0, 1);  // a hidden panel's title, laid out ahead
    const std::size_t made = text->made();
    for (int n = 0; n < 300; ++n) {
        ASSERT_NE(text->get("分数", 23, 0, 0).texture, nullptr);  // drawn every frame
        ASSERT_NE(text->get(std::to_string(n * 37), 25, 190, 2).texture, nullptr);  // a new number each frame
        text->end_frame();
    }
    EXPECT_LE(text->size(), 8u);  // not one texture per number shown
    EXPECT_EQ(text->made(), made + 301);
    text->get("胜利", 48, 0, 1);  // the panel shows, long after: its title is ready
    EXPECT_EQ(text->made(), made + 301);

    text->unpin_all();  // the next scene is being prepared: the title ages as any other
    for (int i = 0; i < 240; ++i) text->end_frame();
    text->get("胜利", 48, 0, 1);
    EXPECT_EQ(text->made(), made + 302);
}

// Whatever reaches it, a text is laid out cut to a few lines, and new layouts share a budget
// a frame: a flood of texts is drawn over the next frames instead of stalling one.
TEST_F(TextCacheTest, LongTextsAreCutAndAFrameLaysOutWithinItsBudget) {
    std::string lines;
    for (int i = 0; i < 15000; ++i) lines += "鸡\n";
    const TextCache::Rendered one = text->get("鸡", 30, 0, 1);
    const TextCache::Rendered cut = text->get(lines, 30, 0, 1);
    ASSERT_NE(cut.texture, nullptr);
    EXPECT_LE(cut.h, (TextCache::kMaxLayoutLines + 1) * one.h);
    const TextCache::Rendered wide = text->get(std::string(64 << 10, 'W'), 30, 1000, 0);
    ASSERT_NE(wide.texture, nullptr);
    EXPECT_LE(wide.h, 20 * one.h) << "a long line wraps to a bounded height";
    text->end_frame();

    int drawn = 0;
    const int texts = 3 * static_cast<int>(TextCache::kFrameLayoutBytes / TextCache::kMaxLayoutBytes);
    for (int i = 0; i < texts; ++i)
        drawn += text->get(std::to_string(i) + std::string(TextCache::kMaxLayoutBytes - 8, 'x'), 12, 0, 0).texture != nullptr;
    EXPECT_LT(drawn, texts);
    EXPECT_GE(drawn, texts / 4);
    text->end_frame();
    EXPECT_NE(text->get("next frame", 12, 0, 0).texture, nullptr) << "the budget is a frame's";
}

// In English a text with no Chinese character is drawn in the Latin face, exactly as a cache of
// that face alone draws it; a text with Chinese in it, or any text while the language is Chinese,
// stays in the CJK font. A Latin face that cannot be opened leaves English in the CJK font.
TEST_F(TextCacheTest, EnglishIsDrawnInTheLatinFaceAndChineseIsNot) {
    std::string error;
    const std::string latin = find_latin_font_file(&error);
    if (latin.empty()) GTEST_SKIP() << error;
    TextCache latin_only(renderer, latin);
    TextCache both(renderer, font, latin);
    struct Case {
        const char* text;
        bool english;
        bool in_latin;
    };
    const Case cases[] = {
        {"Settings", true, true},
        {"World 1 · Eggshell Nebula", true, true},
        {"Settings", false, false},
        {"4200", false, false},
        {"设置", true, false},
        {"Score 分数", true, false},
        {"Hi！", true, false},  // a full-width sign is the CJK font's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.english ? " in English" : " in Chinese"));
        both.set_latin(c.english);
        const TextCache::Rendered r = both.get(c.text, 40, 0, 1);
        const TextCache::Rendered want = (c.in_latin ? latin_only : *text).get(c.text, 40, 0, 1);
        ASSERT_NE(r.texture, nullptr);
        EXPECT_EQ(r.w, want.w);
        EXPECT_EQ(r.h, want.h);
    }
    // Both faces of one text are kept apart: switching back shows the CJK layout again.
    both.set_latin(true);
    const int latin_w = both.get("Level", 40, 0, 1).w;
    both.set_latin(false);
    EXPECT_EQ(both.get("Level", 40, 0, 1).w, text->get("Level", 40, 0, 1).w);
    EXPECT_NE(latin_w, text->get("Level", 40, 0, 1).w) << "the faces differ, or this test shows nothing";

    TextCache broken(renderer, font, "/nonexistent/latin.ttf");
    broken.set_latin(true);
    const TextCache::Rendered r = broken.get("Settings", 40, 0, 1);
    ASSERT_NE(r.texture, nullptr);
    EXPECT_EQ(r.w, text->get("Settings", 40, 0, 1).w);
    EXPECT_FALSE(broken.latin());
}

TEST_F(TextCacheTest, FontSizesNoLongerInUseAreClosed) {
    // A label growing in a tween asks for a new size every frame.
    for (int px = 20; px < 60; ++px) {
        text->get("关卡", px, 0, 1);
        text->get("1", 30, 0, 1);
        text->end_frame();
    }
    for (int i = 0; i < 30; ++i) {
        text->get("1", 30, 0, 1);
        text->end_frame();
    }
    EXPECT_LE(text->fonts(), 4u);
    EXPECT_GE(text->fonts(), 1u);
    ASSERT_NE(text->get("关卡", 21, 0, 1).texture, nullptr);  // a closed size opens again
}

TEST(RendererChoice, SoftwareOnlyWithoutAGpuDeviceNode) {
    const std::filesystem::path dev = std::filesystem::temp_directory_path() / "hs_dev_test";
    struct Case {
        const char* node;  // made under the folder, "" for none
        bool gpu;
    } cases[] = {{"", false}, {"dri/by-path", false}, {"dri/renderD128", true}, {"dri/card0", true},
                 {"nvidia0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        std::filesystem::remove_all(dev);
        std::filesystem::create_directories(dev);
        if (*c.node) {
            std::filesystem::create_directories((dev / c.node).parent_path());
            std::ofstream(dev / c.node) << "";
        }
        EXPECT_EQ(has_gpu_device(dev.string()), c.gpu);
    }
    std::filesystem::remove_all(dev);
}

}  // namespace
}  // namespace hs::sdl

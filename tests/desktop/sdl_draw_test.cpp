// Drawing less: opaque backdrops that together cover the field hide what lies under them, so
// neither that nor the field's fill is drawn; a gap between the tiles, a faded or a turned
// tile draws everything again. Drawn with SDL's software renderer into a surface.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "backends/headless/headless.h"
#include "backends/sdl/draw.h"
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

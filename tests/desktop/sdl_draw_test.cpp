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

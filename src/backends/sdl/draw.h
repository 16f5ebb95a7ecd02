// Draws one frame of the live scene with SDL_Renderer into the letterboxed play field:
// sprites by sorting order then depth, particles, every shown canvas (images, buttons with
// pressed and disabled looks, labels, scroll views clipped to their viewport), then the bars.
#pragma once

#include <memory>
#include <vector>

#include "backends/sdl/blit_format.h"
#include "backends/sdl/letterbox.h"
#include "backends/sdl/sprite_art.h"
#include "platform/math.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_FRect;
struct SDL_FPoint;

namespace hs {
class Engine;
class SceneObject;
class SpriteRenderer;
class ParticleEffect;
class Canvas;
class UIRect;
class Button;
}  // namespace hs

namespace hs::sdl {

class SpriteArt;
class TextCache;
class QuadBatch;
struct SpriteInfo;

// Snaps dst to tex_w x tex_h on whole pixels, same centre, when they differ by at most a pixel.
void one_to_one(SDL_FRect& dst, int tex_w, int tex_h);

class FrameDrawer {
public:
    FrameDrawer(SDL_Renderer* renderer, SpriteArt& art, TextCache& text);
    ~FrameDrawer();

    void set_letterbox(const Letterbox& lb) { lb_ = lb; }
    const Letterbox& letterbox() const { return lb_; }
    // Colour behind the scene, seen where no background sprite covers the field.
    Color field_color{0.04f, 0.03f, 0.12f, 1};
    Color bar_color{0, 0, 0, 1};

    void draw(Engine& engine);
    // Asks for everything the objects under `roots` can show, hidden ones included (a scene
    // being loaded, its result panels too): art at its drawn size, rasterised on a worker, and
    // their texts laid out, one a call (a font's first use at a size is slow). True once all
    // of it is ready.
    // With keep, the art is kept for good (SpriteArt::set_keeping).
    bool prepare(Engine& engine, const std::vector<SceneObject*>& roots, bool keep = false);
    // What the last frame drew, for the statistics and tests by eye.
    int sprites_drawn() const { return sprites_drawn_; }
    // Opaque backdrops covered the whole field: nothing under them was drawn, nor the fill.
    bool covered() const { return covered_; }
    int particles_drawn() const { return particles_drawn_; }
    // On a GPU renderer the frame's draws are held and sent grouped by texture: the draw calls
    // the last frame took (0 on the software renderer, which draws each as it comes).
    int draw_calls() const;
    bool batching() const { return batch_ != nullptr; }

private:
    struct SpriteItem {
        int order;
        float z;
        int seq;
        const SpriteRenderer* sprite;
    };
    // A sprite's rectangle on the screen this frame.
    struct SpriteRect {
        const SpriteInfo* info = nullptr;
        float x = 0, y = 0, w = 0, h = 0;  // top-left and size, pixels
        Vec2 centre;  // the pivot, from the top-left
        bool flip_x = false, flip_y = false;
    };
    struct CanvasItem {
        int order;
        int seq;
        const SceneObject* object;
    };
    // How a control's look is changed by the button it belongs to.
    struct Look {
        float dim = 1;      // multiplies colour (pressed)
        bool grey = false;  // not interactable
    };

    void collect(Engine& engine);
    // False when the sprite draws nothing (no art, too small, off the field).
    bool sprite_rect(Engine& engine, const SpriteRenderer& sr, SpriteRect& out) const;
    // The first sprite to draw: everything before it lies under opaque backdrops that cover
    // the whole field, drawn later, so it would never be seen. Sets covered_.
    std::size_t first_visible(Engine& engine);
    void draw_sprite(Engine& engine, const SpriteRenderer& sr);
    void draw_plain(Engine& engine, const SpriteRenderer& sr);
    Vec2 world_pixels(Engine& engine, Vec3 world) const;
    void copy_rows_mirrored(const SpriteArt::Texture& art, const SDL_FRect& dst, const CellRuns* runs);
    void copy_runs(SDL_Texture* tex, const CellRuns& runs, const SDL_FRect& dst);
    void copy_packed(SDL_Texture* tex, const CellRuns& runs, int art_w, int art_h, const SDL_FRect& dst, double angle,
                     const SDL_FPoint& centre, int flip);
    void draw_particles(Engine& engine, const ParticleEffect& fx);
    void draw_ui(const SceneObject& canvas, const SceneObject& obj, Look look);
    void draw_image(const SceneObject& canvas, const SceneObject& obj, Vec2 size, Vec2 pivot, Look look,
                    bool pressed, bool disabled);
    void draw_text(const SceneObject& canvas, const SceneObject& obj, const UIRect* rect, Look look);
    // The keyboard focus: a bright frame with a dark edge just outside the button.
    void draw_focus_ring(const SceneObject& canvas, const SceneObject& obj, const UIRect* rect);
    // A rectangle of obj's local canvas space (x0, y0 bottom left, w, h) on the screen:
    // its centre in pixels, its size in pixels and its angle (clockwise degrees).
    struct Placed {
        Vec2 centre, size;
        float angle = 0;
        bool flip_x = false, flip_y = false;
    };
    Placed place(const SceneObject& canvas, const SceneObject& obj, float x0, float y0, float w,
                 float h) const;
    // whole: src (null: the texture) is all of the art, which then sits on whole pixels at its
    // own size when drawn within a pixel of it.
    void blit(SDL_Texture* tex, const SDL_Rect* src, const Placed& p, Color c, bool whole);
    // An upright rectangle of plain colour, blended by its alpha.
    void fill_rect(const Placed& p, Color c);
    void prepare_object(const SceneObject* canvas, const SceneObject& obj, int& texts_left, bool& more);
    void push_clip(const PixelRect& r);
    void pop_clip();
    // The renderer's calls, held by the batch on a GPU renderer, made at once on the software one.
    void set_clip(const SDL_Rect* r);
    void copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst);
    void copy_ex(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double angle,
                 const SDL_FPoint* centre, int flip);
    // Rectangles of plain colour in a blend mode (an SDL_BlendMode).
    void fill(const SDL_FRect* rects, int count, Color c, int blend);

    SDL_Renderer* renderer_;
    std::unique_ptr<QuadBatch> batch_;  // GPU renderers only
    SpriteArt& art_;
    TextCache& text_;
    Letterbox lb_;
    float px_per_unit_ = 1;  // pixels per world unit this frame
    std::vector<SpriteItem> sprites_;
    std::vector<const ParticleEffect*> effects_;
    std::vector<CanvasItem> canvases_;
    std::vector<PixelRect> clips_;
    int sprites_drawn_ = 0, particles_drawn_ = 0;
    bool covered_ = false;  // opaque backdrops cover the whole field this frame
    const Button* focus_ = nullptr;  // this frame's focused button, ringed
};

}  // namespace hs::sdl

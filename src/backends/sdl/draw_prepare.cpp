// The preparing part of FrameDrawer: what a scene being loaded will show, asked for ahead, so
// that no frame of play (a boss arriving, the results panel) waits for art or a font.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "backends/sdl/draw.h"
#include "backends/sdl/sprite_art.h"
#include "backends/sdl/text.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/scene_object.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace hs::sdl {

// Lays out at most one missing text a call, so the caller repeats it until it returns true.
bool FrameDrawer::prepare(Engine& engine, const std::vector<SceneObject*>& roots, bool keep) {
    // Set here too, since sizes asked for must match the sizes drawn; the letterbox and camera
    // must be set first. A scale of 0.5, a screen height of 1080 and a half height of 5 give 54
    // pixels per unit.
    px_per_unit_ = lb_.scale * engine.camera.screen_height / (2 * engine.camera.half_height);
    int texts_left = 1;
    bool more = false;
    art_.set_keeping(keep);
    for (const SceneObject* root : roots)
        if (root) prepare_object(nullptr, *root, texts_left, more);
    art_.set_keeping(false);
    // Called before `more` is looked at: inside the && below it could be skipped while texts are
    // left.
    const bool art_pending = art_.finish_prepared();
    return !art_pending && !more;
}

// Walks the tree depth first. `canvas` is the nearest one at or above obj, null in the world;
// `more` is only ever raised, so one waiting text anywhere keeps prepare() false.
void FrameDrawer::prepare_object(const SceneObject* canvas, const SceneObject& obj, int& texts_left, bool& more) {
    const UIRect* rect = obj.get<UIRect>();
    if (obj.get<Canvas>()) canvas = &obj;
    if (const auto* sr = obj.get<SpriteRenderer>(); sr && !canvas) {
        const std::string& name = sr->current_sprite();
        if (const SpriteInfo* info = name.empty() ? nullptr : art_.find(name)) {
            // The art's own size stands in only when both axes are 0.
            Vec2 size = (sr->size.x != 0 || sr->size.y != 0) ? sr->size : info->size;
            Vec3 scale = obj.world_scale();
            // flipX and a negative x scale cancel out. The signs go into the flips, so the sizes
            // below use absolute scales.
            const bool fx = sr->flipX != (scale.x < 0), fy = scale.y < 0, upright = obj.rotation() == 0;
            // Upside-down backdrops are drawn from the upright art, row by row (draw_sprite).
            const bool by_rows = upright && fy && !fx && info->exact;
            art_.prepare(*info, size.x * std::fabs(scale.x) * px_per_unit_, size.y * std::fabs(scale.y) * px_per_unit_,
                         false, upright && fx, upright && fy && !by_rows);
        }
    }
    if (canvas) {
        if (const Image* image = obj.get<Image>(); image && !image->sprite.empty()) {
            if (const SpriteInfo* info = art_.find(image->sprite)) {
                Vec2 size = rect ? rect->size : (info->ui ? info->size : Vec2{100, 100});
                float w = size.x, h = size.y;
                if (image->preserveAspect && info->size.x > 0 && info->size.y > 0) {
                    const float aspect = info->size.x / info->size.y;
                    // Fits the art inside the rectangle: square art in 200 x 100 has 2 > 1, so w
                    // becomes 100 and h stays.
                    if (w / h > aspect)
                        w = h * aspect;
                    else
                        h = w / aspect;
                }
                const Placed p = place(*canvas, obj, 0, 0, w, h);
                art_.prepare(*info, p.size.x, p.size.y);
                // Large art with a steady tint (the level map's world bands) is drawn from a
                // copy with the tint in its pixels (draw_image): it is made now too.
                const Color& c = image->color;
                if (!obj.get<Button>() && p.angle == 0 && image->fill() >= 1 && c.a > 0) {
                    // Clamped first, as a value over 255 would spill into the next channel once
                    // shifted. 0.5 becomes 128, so (1, 0.5, 0, 1) packs to 0xFF8000FF.
                    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
                    art_.prepare_tinted(*info, p.size.x, p.size.y,
                                        byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a));
                }
                // A button's own pressed and disabled drawings, else its greyed look.
                if (const Button* b = obj.get<Button>()) {
                    // A negative index means there is no such drawing. These two are asked for
                    // whatever the button's state, the greyed copy only if it is not interactable
                    // now.
                    if (info->pressed >= 0) art_.prepare(*art_.at(info->pressed), p.size.x, p.size.y);
                    if (info->disabled >= 0)
                        art_.prepare(*art_.at(info->disabled), p.size.x, p.size.y);
                    else if (!b->interactable)
                        art_.prepare(*info, p.size.x, p.size.y, true);
                }
            }
        }
        if (const Text* text = obj.get<Text>(); text && !text->text().empty()) {
            const Vec2 size = rect ? rect->size : Vec2{0, 0};
            const Placed box = place(*canvas, obj, 0, 0, size.x, size.y);
            Vec3 os = obj.world_scale(), cs = canvas->world_scale();
            // The object's scale relative to its canvas. A flat canvas gives 0, hence 0 pixels,
            // and the text is passed over below.
            const float sy = cs.y != 0 ? std::fabs(os.y / cs.y) : 0;
            const int px = static_cast<int>(std::lround(text->drawn_size() * sy * lb_.scale));
            const int wrap = rect ? static_cast<int>(std::lround(box.size.x)) : 0;
            const int align = text->align == TextAlign::Left ? 0 : text->align == TextAlign::Right ? 2 : 1;
            // Text under 3 pixels is neither laid out nor counted as waiting, so it can't hold
            // prepare() back.
            if (px >= 3 && !text_.has(text->text(), px, wrap, align)) {
                if (texts_left > 0) {
                    --texts_left;
                    text_.prepare(text->text(), px, wrap, align);
                } else {
                    more = true;
                }
            }
        }
    }
    // The canvas goes down by value, so one found here doesn't reach obj's siblings.
    for (const SceneObject* ch : obj.children()) prepare_object(canvas, *ch, texts_left, more);
}

}  // namespace hs::sdl

// The canvas part of FrameDrawer: a UI tree drawn parent before children, siblings in
// order (later on top), as the touches see it.
#include <SDL.h>

#include <cmath>

#include "backends/sdl/draw.h"
#include "backends/sdl/sprite_art.h"
#include "backends/sdl/text.h"
#include "platform/registry.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

namespace hs::sdl {

namespace {

constexpr float kPressedDim = 0.78f;

Uint8 byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// The colour a control shows: dimmed while pressed, grey (and a little faded) when disabled.
Color looked(Color c, float dim, bool grey) {
    // Brightness is squeezed into 0.25 to 0.8, so black turns dark grey and white light grey, and
    // text keeps some contrast. dim has no effect here.
    if (grey) {
        float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
        l = 0.25f + 0.55f * l;
        return {l, l, l, c.a * 0.85f};
    }
    return {c.r * dim, c.g * dim, c.b * dim, c.a};
}

}  // namespace

FrameDrawer::Placed FrameDrawer::place(const SceneObject& canvas, const SceneObject& obj, float x0, float y0,
                                       float w, float h) const {
    Vec3 world = obj.transform_point({x0 + w / 2, y0 + h / 2, 0});
    Vec3 local = canvas.inverse_transform_point(world);
    Vec3 os = obj.world_scale(), cs = canvas.world_scale();
    // A canvas scale of 0 gives size 0, which blit() and fill_rect() skip. A negative ratio
    // becomes a flip, so sizes stay positive.
    float sx = cs.x != 0 ? os.x / cs.x : 0, sy = cs.y != 0 ? os.y / cs.y : 0;
    Placed p;
    p.centre = lb_.to_pixels(canvas_to_screen({local.x, local.y}));
    p.size = {w * std::fabs(sx) * lb_.scale, h * std::fabs(sy) * lb_.scale};
    p.angle = -(obj.rotation() - canvas.rotation());
    p.flip_x = sx < 0;
    p.flip_y = sy < 0;
    return p;
}

void FrameDrawer::blit(SDL_Texture* tex, const SDL_Rect* src, const Placed& p, Color c, bool whole) {
    if (!tex || c.a <= 0 || p.size.x < 0.5f || p.size.y < 0.5f) return;
    SDL_FRect dst{p.centre.x - p.size.x / 2, p.centre.y - p.size.y / 2, p.size.x, p.size.y};
    if (p.angle == 0) {
        // Upright controls sit on whole pixels, so their edges and text stay sharp.
        float x1 = std::round(dst.x + dst.w), y1 = std::round(dst.y + dst.h);
        dst.x = std::round(dst.x);
        dst.y = std::round(dst.y);
        dst.w = x1 - dst.x;
        dst.h = y1 - dst.y;
        int tw = 0, th = 0;
        if (whole && src)
            one_to_one(dst, src->w, src->h);
        else if (whole && SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) == 0)
            one_to_one(dst, tw, th);
    }
    int flip = (p.flip_x ? SDL_FLIP_HORIZONTAL : 0) | (p.flip_y ? SDL_FLIP_VERTICAL : 0);
    SDL_SetTextureColorMod(tex, byte(c.r), byte(c.g), byte(c.b));
    SDL_SetTextureAlphaMod(tex, byte(c.a));
    if (p.angle == 0 && flip == 0)
        copy(tex, src, dst);  // the plain copy is far cheaper in software
    else
        copy_ex(tex, src, dst, p.angle, nullptr, flip);
}

void FrameDrawer::fill_rect(const Placed& p, Color c) {
    if (c.a <= 0 || p.size.x < 0.5f || p.size.y < 0.5f) return;
    const float x0 = std::round(p.centre.x - p.size.x / 2), y0 = std::round(p.centre.y - p.size.y / 2);
    const float x1 = std::round(p.centre.x + p.size.x / 2), y1 = std::round(p.centre.y + p.size.y / 2);
    SDL_FRect r{x0, y0, x1 - x0, y1 - y0};
    fill(&r, 1, c, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

// look is passed by value: what a button changes reaches its own text and its descendants, not its
// siblings. Components are matched by exact type in one pass, and the first of each type counts.
void FrameDrawer::draw_ui(const SceneObject& canvas, const SceneObject& obj, Look look) {
    static const TypeInfo* canvas_type = &type_of<Canvas>();
    static const TypeInfo* rect_type = &type_of<UIRect>();
    static const TypeInfo* image_type = &type_of<Image>();
    static const TypeInfo* text_type = &type_of<Text>();
    static const TypeInfo* button_type = &type_of<Button>();
    static const TypeInfo* view_type = &type_of<ScrollView>();
    const UIRect* rect = nullptr;
    const Image* image = nullptr;
    const Text* text = nullptr;
    const Button* button = nullptr;
    const ScrollView* view = nullptr;
    for (auto& c : obj.components()) {
        const TypeInfo* t = c->type();
        if (t == canvas_type && &obj != &canvas) return;  // a nested canvas is drawn on its own
        if (t == rect_type && !rect)
            rect = static_cast<const UIRect*>(c.get());
        else if (t == image_type && !image)
            image = static_cast<const Image*>(c.get());
        else if (t == text_type && !text)
            text = static_cast<const Text*>(c.get());
        else if (t == button_type && !button)
            button = static_cast<const Button*>(c.get());
        else if (t == view_type && !view)
            view = static_cast<const ScrollView*>(c.get());
    }
    bool pressed = false, disabled = false;
    if (button) {
        disabled = !button->interactable;
        pressed = !disabled && button->pressed();
    }
    if (image) {
        // Without a UIRect the box is 100 x 100, or the sprite's own size if it is a UI sprite;
        // other sprites are measured in world units, which would mean nothing here.
        Vec2 size = rect ? rect->size : Vec2{100, 100};
        if (!rect && !image->sprite.empty())
            if (const SpriteInfo* info = art_.find(image->sprite); info && info->ui) size = info->size;
        // Drawn before look changes, because draw_image() applies pressed and disabled itself.
        // With look already dimmed, the button's image would be darkened twice, 0.78 * 0.78 =
        // 0.61.
        draw_image(canvas, obj, size, rect ? rect->pivot : Vec2{0.5f, 0.5f}, look, pressed, disabled);
    }
    // What lies on a button (its label, its icon) takes the button's look.
    if (disabled) look.grey = true;
    if (pressed) look.dim *= kPressedDim;
    if (text) draw_text(canvas, obj, rect, look);

    if (view) {
        // The viewport is centred on the object's origin, whatever the pivot of its UIRect, and
        // the clip is upright even if the view is turned. It is pushed after the object's own
        // image and text, so it cuts only the children.
        Placed vp = place(canvas, obj, -view->viewportSize.x / 2, -view->viewportSize.y / 2,
                          view->viewportSize.x, view->viewportSize.y);
        push_clip({static_cast<int>(std::floor(vp.centre.x - vp.size.x / 2)),
                   static_cast<int>(std::floor(vp.centre.y - vp.size.y / 2)),
                   static_cast<int>(std::ceil(vp.size.x)), static_cast<int>(std::ceil(vp.size.y))});
    }
    for (const SceneObject* ch : obj.children())
        if (ch->active()) draw_ui(canvas, *ch, look);
    if (view) pop_clip();
    // Comes after the children and the pop, so the ring lies on top and the object's own viewport
    // does not cut it.
    if (button && button == focus_) draw_focus_ring(canvas, obj, rect);
}

void FrameDrawer::draw_focus_ring(const SceneObject& canvas, const SceneObject& obj, const UIRect* rect) {
    constexpr float kGap = 10, kWidth = 8, kEdge = 3;  // canvas units
    Vec2 size = rect ? rect->size : Vec2{100, 100};
    Vec2 pivot = rect ? rect->pivot : Vec2{0.5f, 0.5f};
    Placed p = place(canvas, obj, -pivot.x * size.x, -pivot.y * size.y, size.x, size.y);
    auto frame = [&](float out, float width, Color c) {
        float w = std::max(1.0f, std::round(width * lb_.scale));
        float x0 = std::round(p.centre.x - p.size.x / 2 - out * lb_.scale);
        float y0 = std::round(p.centre.y - p.size.y / 2 - out * lb_.scale);
        float x1 = std::round(p.centre.x + p.size.x / 2 + out * lb_.scale);
        float y1 = std::round(p.centre.y + p.size.y / 2 + out * lb_.scale);
        SDL_FRect sides[4] = {{x0, y0, x1 - x0, w}, {x0, y1 - w, x1 - x0, w},
                              {x0, y0 + w, w, y1 - y0 - 2 * w}, {x1 - w, y0 + w, w, y1 - y0 - 2 * w}};
        fill(sides, 4, c, SDL_BLENDMODE_BLEND);
    };
    frame(kGap + kWidth + kEdge, kWidth + 2 * kEdge, {0.08f, 0.03f, 0.2f, 0.85f});
    frame(kGap + kWidth, kWidth, {1.0f, 0.86f, 0.25f, 1});
}

void FrameDrawer::draw_image(const SceneObject& canvas, const SceneObject& obj, Vec2 size, Vec2 pivot,
                             Look look, bool pressed, bool disabled) {
    const Image& image = *obj.get<Image>();
    float fill = image.fill();
    if (fill <= 0 || image.color.a <= 0) return;
    const SpriteInfo* info = image.sprite.empty() ? nullptr : art_.find(image.sprite);
    // The art's own pressed and disabled drawings win over tinting and greying.
    bool variant = false;
    if (info && disabled && info->disabled >= 0) {
        info = art_.at(info->disabled);
        variant = true;
    } else if (info && pressed && info->pressed >= 0) {
        info = art_.at(info->pressed);
        variant = true;
    }
    bool grey = look.grey || (disabled && !variant);
    float dim = look.dim * (pressed && !variant ? kPressedDim : 1.0f);

    float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y, w = size.x, h = size.y;
    if (info && image.preserveAspect && info->size.x > 0 && info->size.y > 0) {
        float aspect = info->size.x / info->size.y;
        if (w / h > aspect) {
            float nw = h * aspect;
            x0 += (w - nw) / 2;
            w = nw;
        } else {
            float nh = w / aspect;
            y0 += (h - nh) / 2;
            h = nh;
        }
    }
    Placed full = place(canvas, obj, x0, y0, w, h);
    Color c = looked(image.color, dim, grey);
    if (!info && full.angle == 0) {
        // A plain colour (a panel's shade) is a filled rectangle: the software renderer blends
        // it in one pass, where a stretched texture would go through a scratch surface.
        Placed part = fill >= 1 ? full : place(canvas, obj, x0, y0, w * fill, h);
        fill_rect(part, c);
        return;
    }
    SDL_Texture* tex = art_.white();
    int tw = 4, th = 4;
    SDL_Rect area{};  // where the art lies in an atlas page, else empty
    if (info) {
        SpriteArt::Texture t = art_.texture(*info, full.size.x, full.size.y, grey);
        tex = t.texture;
        tw = t.w;
        th = t.h;
        area = t.area;
        // A page of shared art holds whatever blend its last draw set: the controls blend.
        if (tex && area.w > 0) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        // Grey art is already grey: only the tint's brightness and alpha apply to it.
        if (grey) {
            float l = (0.3f * image.color.r + 0.59f * image.color.g + 0.11f * image.color.b) * dim;
            c = {l, l, l, image.color.a * 0.85f};
        }
    }
    if (const CellRuns* runs = info ? art_.runs(tex) : nullptr; runs && runs->packed) {
        // Art that holds only its runs is drawn run by run; a partly filled one is cut to its part.
        SDL_FRect dst{full.centre.x - full.size.x / 2, full.centre.y - full.size.y / 2, full.size.x, full.size.y};
        SDL_Rect before{};
        const bool clipped = SDL_RenderIsClipEnabled(renderer_);
        if (clipped) SDL_RenderGetClipRect(renderer_, &before);
        if (fill < 1) {
            Placed part = place(canvas, obj, x0, y0, w * fill, h);
            SDL_Rect cut{static_cast<int>(std::lround(part.centre.x - part.size.x / 2)),
                         static_cast<int>(std::lround(part.centre.y - part.size.y / 2)),
                         static_cast<int>(std::lround(part.size.x)), static_cast<int>(std::lround(part.size.y))};
            if (clipped) SDL_IntersectRect(&cut, &before, &cut);
            SDL_RenderSetClipRect(renderer_, &cut);
        }
        SDL_SetTextureColorMod(tex, byte(c.r), byte(c.g), byte(c.b));
        SDL_SetTextureAlphaMod(tex, byte(c.a));
        const int flip = (full.flip_x ? SDL_FLIP_HORIZONTAL : 0) | (full.flip_y ? SDL_FLIP_VERTICAL : 0);
        copy_packed(tex, *runs, tw, th, dst, full.angle, SDL_FPoint{full.centre.x, full.centre.y}, flip);
        if (fill < 1) SDL_RenderSetClipRect(renderer_, clipped ? &before : nullptr);
        return;
    }
    if (fill >= 1) {
        // Large upright art with a steady tint is drawn from a copy with the tint in its pixels.
        const uint32_t rgba = (uint32_t{byte(c.r)} << 24) | (uint32_t{byte(c.g)} << 16) |
                              (uint32_t{byte(c.b)} << 8) | byte(c.a);
        if (info && !info->picture && full.angle == 0 && rgba != 0xffffffffu && c.a > 0 && tw * th >= SpriteArt::kTintMinArea)
            if (SDL_Texture* tinted = art_.tinted({tex, tw, th}, rgba)) {
                blit(tinted, nullptr, full, {1, 1, 1, 1}, true);
                return;
            }
        blit(tex, area.w > 0 ? &area : nullptr, full, c, true);
        return;
    }
    // A partly filled image shows its left part, the rest cut off (a bar draining leftwards).
    Placed part = place(canvas, obj, x0, y0, w * fill, h);
    SDL_Rect src{area.x, area.y, std::max(1, static_cast<int>(std::lround(tw * fill))), th};
    blit(tex, &src, part, c, false);
}

void FrameDrawer::draw_text(const SceneObject& canvas, const SceneObject& obj, const UIRect* rect,
                            Look look) {
    const Text& text = *obj.get<Text>();
    if (text.text().empty() || text.color.a <= 0) return;
    Vec2 size = rect ? rect->size : Vec2{0, 0};
    Vec2 pivot = rect ? rect->pivot : Vec2{0.5f, 0.5f};
    Placed box = place(canvas, obj, -pivot.x * size.x, -pivot.y * size.y, size.x, size.y);
    // The font's pixel size follows the control's vertical scale; the box width wraps lines.
    Vec3 os = obj.world_scale(), cs = canvas.world_scale();
    float sy = cs.y != 0 ? std::fabs(os.y / cs.y) : 0;
    int px = static_cast<int>(std::lround(text.drawn_size() * sy * lb_.scale));
    if (px < 3) return;
    int wrap = rect ? static_cast<int>(std::lround(box.size.x)) : 0;
    int align = text.align == TextAlign::Left ? 0 : text.align == TextAlign::Right ? 2 : 1;
    TextCache::Rendered r = text_.get(text.text(), px, wrap, align);
    // Large text grows where its box holds it; a label it would push out of its box (a heads-up
    // counter at the top edge, a button's caption) stays at its own size.
    const int own_px = static_cast<int>(std::lround(text.fontSize * sy * lb_.scale));
    if (r.texture && rect && px != own_px && own_px >= 3 && (r.h > box.size.y + 1 || r.w > wrap + 1))
        r = text_.get(text.text(), own_px, wrap, align);
    if (!r.texture) return;

    float dx = align == 0 ? (r.w - box.size.x) / 2 : align == 2 ? (box.size.x - r.w) / 2 : 0;
    float rad = box.angle * kDeg2Rad;
    Placed p;
    p.centre = {box.centre.x + dx * std::cos(rad), box.centre.y + dx * std::sin(rad)};
    p.size = {static_cast<float>(r.w), static_cast<float>(r.h)};
    p.angle = box.angle;
    Color c = looked(text.color, look.dim, look.grey);
    // A soft drop shadow keeps light labels readable over bright art.
    Placed shadow = p;
    float drop = std::max(1.0f, px * 0.06f);
    shadow.centre = {p.centre.x + drop * 0.5f, p.centre.y + drop};
    blit(r.texture, nullptr, shadow, {0.05f, 0.02f, 0.15f, c.a * 0.55f}, true);
    blit(r.texture, nullptr, p, c, true);
}

}  // namespace hs::sdl

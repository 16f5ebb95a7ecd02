#include "backends/sdl/draw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "backends/sdl/frame_stats.h"
#include "backends/sdl/quad_batch.h"
#include "backends/sdl/sprite_art.h"
#include "backends/sdl/text.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/registry.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace hs::sdl {

namespace {

Uint8 byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

bool software(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    return !renderer || SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) ||
           SDL_strcmp(info.name, "software") == 0;
}

// Has an ancestor with a canvas: then it is drawn as part of that canvas.
bool inside_canvas(const SceneObject& o, const TypeInfo* canvas_type) {
    for (const SceneObject* p = o.parent(); p; p = p->parent())
        for (auto& c : p->components())
            if (c->type() == canvas_type) return true;
    return false;
}

}  // namespace

// Art made at the size it is drawn at, give or take the rounding of a pixel, is copied pixel
// for pixel on whole pixels: the software renderer then blends it straight in, where a
// stretched copy goes through a scratch surface of the drawn size.
void one_to_one(SDL_FRect& dst, int tex_w, int tex_h) {
    if (std::fabs(dst.w - tex_w) > 1.01f || std::fabs(dst.h - tex_h) > 1.01f) return;
    dst.x = std::round(dst.x + (dst.w - tex_w) / 2);
    dst.y = std::round(dst.y + (dst.h - tex_h) / 2);
    dst.w = static_cast<float>(tex_w);
    dst.h = static_cast<float>(tex_h);
}

// A GPU renderer joins consecutive draws of one texture into one draw call, so its draws go
// through the batch, which groups them; the software renderer gains nothing from that.
FrameDrawer::FrameDrawer(SDL_Renderer* renderer, SpriteArt& art, TextCache& text)
    : renderer_(renderer), art_(art), text_(text) {
    if (!software(renderer)) batch_ = std::make_unique<QuadBatch>(renderer);
}

FrameDrawer::~FrameDrawer() = default;

int FrameDrawer::draw_calls() const { return batch_ ? batch_->last_runs() : 0; }

void FrameDrawer::set_clip(const SDL_Rect* r) {
    if (batch_)
        batch_->set_clip(r);
    else
        SDL_RenderSetClipRect(renderer_, r);
}

void FrameDrawer::copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst) {
    if (batch_)
        batch_->copy(tex, src, dst);
    else
        SDL_RenderCopyF(renderer_, tex, src, &dst);
}

void FrameDrawer::copy_ex(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double angle,
                          const SDL_FPoint* centre, int flip) {
    if (batch_)
        batch_->copy(tex, src, dst, true, angle, centre, static_cast<SDL_RendererFlip>(flip));
    else
        SDL_RenderCopyExF(renderer_, tex, src, &dst, angle, centre, static_cast<SDL_RendererFlip>(flip));
}

void FrameDrawer::fill(const SDL_FRect* rects, int count, Color colour, int blend) {
    const SDL_Color c{byte(colour.r), byte(colour.g), byte(colour.b), byte(colour.a)};
    const auto mode = static_cast<SDL_BlendMode>(blend);
    if (batch_) {
        batch_->fill(rects, count, c, mode);
        return;
    }
    if (mode != SDL_BLENDMODE_BLEND) SDL_SetRenderDrawBlendMode(renderer_, mode);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectsF(renderer_, rects, count);
    if (mode != SDL_BLENDMODE_BLEND) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void FrameDrawer::draw(Engine& engine) {
    sprites_drawn_ = particles_drawn_ = 0;
    px_per_unit_ = lb_.scale * engine.camera.screen_height / (2 * engine.camera.half_height);

    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    collect(engine);
    const std::size_t first = first_visible(engine);
    draw_stage("collect");
    // Under backdrops that cover the field nothing needs clearing: they and the bars, drawn
    // last, paint every pixel of the window.
    if (!covered_) {
        SDL_SetRenderDrawColor(renderer_, byte(bar_color.r), byte(bar_color.g), byte(bar_color.b), 255);
        SDL_RenderClear(renderer_);
        const SDL_FRect view{static_cast<float>(lb_.view.x), static_cast<float>(lb_.view.y),
                             static_cast<float>(lb_.view.w), static_cast<float>(lb_.view.h)};
        fill(&view, 1, {field_color.r, field_color.g, field_color.b, 1}, SDL_BLENDMODE_BLEND);
    }
    draw_stage("clear");

    clips_.clear();
    push_clip(lb_.view);
    focus_ = engine.input().focused();
    for (std::size_t i = first; i < sprites_.size(); ++i) draw_sprite(engine, *sprites_[i].sprite);
    draw_stage("sprites");
    for (const ParticleEffect* fx : effects_) draw_particles(engine, *fx);
    draw_stage("particles");
    for (const CanvasItem& c : canvases_) draw_ui(*c.object, *c.object, Look{});
    pop_clip();
    draw_stage("canvases");

    // The bars go on last, over anything that reached past the field.
    set_clip(nullptr);
    PixelRect bars[2];
    int n = lb_.bars(bars);
    for (int i = 0; i < n; ++i) {
        const SDL_FRect r{static_cast<float>(bars[i].x), static_cast<float>(bars[i].y), static_cast<float>(bars[i].w),
                          static_cast<float>(bars[i].h)};
        fill(&r, 1, {bar_color.r, bar_color.g, bar_color.b, 1}, SDL_BLENDMODE_BLEND);
    }
    if (batch_) batch_->flush();
    draw_stage("bars");
}

// Everything shown this frame, in the order it is drawn. Sprites go by sorting order, then
// farther (larger z) first, then scene order; canvases by their sort order.
void FrameDrawer::collect(Engine& engine) {
    sprites_.clear();
    effects_.clear();
    canvases_.clear();
    const TypeInfo* sprite_type = &type_of<SpriteRenderer>();
    const TypeInfo* effect_type = &type_of<ParticleEffect>();
    const TypeInfo* canvas_type = &type_of<Canvas>();
    int seq = 0;
    engine.for_each_live([&](const SceneObject& o) {
        if (!o.active()) return;
        for (auto& c : o.components()) {
            const TypeInfo* t = c->type();
            if (t == sprite_type) {
                auto* sr = static_cast<const SpriteRenderer*>(c.get());
                sprites_.push_back({sr->sortingOrder, o.position().z, seq++, sr});
            } else if (t == effect_type) {
                effects_.push_back(static_cast<const ParticleEffect*>(c.get()));
            } else if (t == canvas_type && !inside_canvas(o, canvas_type)) {
                canvases_.push_back({static_cast<const Canvas*>(c.get())->sortOrder, seq++, &o});
            }
        }
    });
    std::sort(sprites_.begin(), sprites_.end(), [](const SpriteItem& a, const SpriteItem& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.z != b.z) return a.z > b.z;
        return a.seq < b.seq;
    });
    std::sort(canvases_.begin(), canvases_.end(), [](const CanvasItem& a, const CanvasItem& b) {
        return a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
}

// The world is drawn pushed by the camera's shake; the UI stays put.
Vec2 FrameDrawer::world_pixels(Engine& engine, Vec3 world) const {
    const Camera& cam = engine.camera;
    return lb_.to_pixels(cam.world_to_screen({world.x - cam.shake.x, world.y - cam.shake.y, world.z}));
}

bool FrameDrawer::sprite_rect(Engine& engine, const SpriteRenderer& sr, SpriteRect& r) const {
    const std::string& name = sr.current_sprite();
    if (name.empty() || sr.color.a <= 0) return false;
    r.info = art_.find(name);
    if (!r.info) return false;
    const SceneObject& o = sr.object();
    Vec2 size = (sr.size.x != 0 || sr.size.y != 0) ? sr.size : r.info->size;
    Vec3 scale = o.world_scale();
    r.w = size.x * std::fabs(scale.x) * px_per_unit_;
    r.h = size.y * std::fabs(scale.y) * px_per_unit_;
    if (r.w < 0.5f || r.h < 0.5f) return false;
    r.flip_x = sr.flipX != (scale.x < 0);
    r.flip_y = scale.y < 0;
    float pivot_x = r.flip_x ? 1 - r.info->pivot.x : r.info->pivot.x;
    float pivot_y = r.flip_y ? 1 - r.info->pivot.y : r.info->pivot.y;
    Vec2 at = world_pixels(engine, o.position());
    float reach = r.w + r.h;  // covers any rotation about any pivot inside the sprite
    if (at.x + reach < lb_.view.x || at.x - reach > lb_.view.x + lb_.view.w || at.y + reach < lb_.view.y ||
        at.y - reach > lb_.view.y + lb_.view.h)
        return false;
    r.x = at.x - pivot_x * r.w;
    r.y = at.y - (1 - pivot_y) * r.h;
    r.centre = {pivot_x * r.w, (1 - pivot_y) * r.h};
    return true;
}

// Walks back from the last sprite, gathering the rows of the field that opaque, upright,
// full-width backdrops cover; once every row is covered, what comes before is hidden.
std::size_t FrameDrawer::first_visible(Engine& engine) {
    covered_ = false;
    constexpr int kMaxCovers = 8;
    float top[kMaxCovers], bottom[kMaxCovers];
    int covers = 0;
    const float view_x0 = static_cast<float>(lb_.view.x), view_x1 = static_cast<float>(lb_.view.x + lb_.view.w);
    const float view_y0 = static_cast<float>(lb_.view.y), view_y1 = static_cast<float>(lb_.view.y + lb_.view.h);
    SpriteRect r;
    for (std::size_t i = sprites_.size(); i-- > 0 && covers < kMaxCovers;) {
        const SpriteRenderer& sr = *sprites_[i].sprite;
        if (sr.color.a < 1 || sr.object().rotation() != 0) continue;
        const std::string& name = sr.current_sprite();
        const SpriteInfo* info = name.empty() ? nullptr : art_.find(name);
        if (!info || !info->opaque || !sprite_rect(engine, sr, r)) continue;
        if (r.x > view_x0 || r.x + r.w < view_x1) continue;
        top[covers] = std::max(r.y, view_y0);
        bottom[covers] = std::min(r.y + r.h, view_y1);
        ++covers;
        // Do the gathered rows reach from the field's top to its bottom without a gap?
        float reached = view_y0;
        for (bool grew = true; grew && reached < view_y1;) {
            grew = false;
            for (int k = 0; k < covers; ++k)
                if (top[k] <= reached + 0.5f && bottom[k] > reached) {
                    reached = bottom[k];
                    grew = true;
                }
        }
        if (reached >= view_y1 - 0.5f) {
            covered_ = true;
            return i;
        }
    }
    return 0;
}

void FrameDrawer::draw_sprite(Engine& engine, const SpriteRenderer& sr) {
    if (sr.plain()) {
        draw_plain(engine, sr);
        return;
    }
    SpriteRect r;
    if (!sprite_rect(engine, sr, r)) return;
    const SceneObject& o = sr.object();
    // Upright art is drawn from a texture mirrored once, as a plain copy. A backdrop turned
    // upside down (the scrolling backdrop's second tile) is copied row by row instead, so the
    // largest art is not held twice.
    const bool upright = o.rotation() == 0;
    const bool by_rows = upright && r.flip_y && !r.flip_x && r.info->exact;
    SpriteArt::Texture tex = upright ? art_.texture(*r.info, r.w, r.h, false, r.flip_x, r.flip_y && !by_rows)
                                     : art_.texture(*r.info, r.w, r.h);
    if (!tex.texture) return;
    SDL_FRect dst{r.x, r.y, r.w, r.h};
    if (upright) one_to_one(dst, tex.w, tex.h);
    if (by_rows && (dst.w != tex.w || dst.h != tex.h)) {
        tex = art_.texture(*r.info, r.w, r.h, false, false, true);  // stretched: mirrored once after all
        if (!tex.texture) return;
    } else if (by_rows) {
        SDL_SetTextureColorMod(tex.texture, byte(sr.color.r), byte(sr.color.g), byte(sr.color.b));
        SDL_SetTextureAlphaMod(tex.texture, byte(sr.color.a));
        SDL_SetTextureBlendMode(tex.texture,
                                r.info->opaque && sr.color.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        if (r.info->opaque) {  // a backdrop held by rows: the rows this copy reads
            const int top = static_cast<int>(dst.y);
            const int y0 = std::max(top, lb_.view.y), y1 = std::min(top + tex.h, lb_.view.y + lb_.view.h);
            art_.show_rows(tex.texture, tex.h - (y1 - top), tex.h - (y0 - top));
        }
        copy_rows_mirrored(tex, dst, art_.runs(tex.texture));
        ++sprites_drawn_;
        return;
    }
    SDL_FPoint centre{r.centre.x, r.centre.y};
    int flip = (r.flip_x ? SDL_FLIP_HORIZONTAL : 0) | (r.flip_y ? SDL_FLIP_VERTICAL : 0);
    SDL_SetTextureColorMod(tex.texture, byte(sr.color.r), byte(sr.color.g), byte(sr.color.b));
    SDL_SetTextureAlphaMod(tex.texture, byte(sr.color.a));
    // Opaque art at full alpha is copied, not blended: the cheaper pass over the most pixels.
    SDL_SetTextureBlendMode(tex.texture,
                            r.info->opaque && sr.color.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    const CellRuns* sparse = art_.runs(tex.texture);
    const CellRuns* runs = upright && dst.w == tex.w && dst.h == tex.h ? sparse : nullptr;
    const CellRuns* packed = !runs && sparse && sparse->packed ? sparse : nullptr;
    // The mirrored texture already holds the mirroring of an upright draw.
    const int packed_flip = upright ? 0 : flip;
    auto draw_once = [&] {
        if (runs)
            copy_runs(tex.texture, *runs, dst);  // sparse art: only where it has anything to show
        else if (packed)
            copy_packed(tex.texture, *packed, tex.w, tex.h, dst, upright ? 0.0 : -o.rotation(),
                        SDL_FPoint{dst.x + centre.x, dst.y + centre.y}, packed_flip);
        else if (upright)
            copy(tex.texture, tex.src(), dst);  // the plain copy is far cheaper in software
        else
            copy_ex(tex.texture, tex.src(), dst, -o.rotation(), &centre, flip);
    };
    if (r.info->opaque) {  // a backdrop held by rows: the rows this copy reads
        const int top = static_cast<int>(dst.y);
        if (upright && dst.w == tex.w && dst.h == tex.h)
            art_.show_rows(tex.texture, lb_.view.y - top, lb_.view.y + lb_.view.h - top);
        else
            art_.show_rows(tex.texture, 0, tex.h);
    }
    draw_once();
    // A hit's flash: the same art added over itself, which lights it towards white.
    if (sr.flash > 0) {
        SDL_SetTextureColorMod(tex.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex.texture, byte(sr.flash * sr.color.a));
        SDL_SetTextureBlendMode(tex.texture, SDL_BLENDMODE_ADD);
        for (int pass = 0; pass < 2; ++pass) draw_once();
    }
    ++sprites_drawn_;
}

// A plain rectangle of the sprite's colour and size about its object (the field's shade).
void FrameDrawer::draw_plain(Engine& engine, const SpriteRenderer& sr) {
    if (sr.color.a <= 0) return;
    const SceneObject& o = sr.object();
    const Vec3 scale = o.world_scale();
    const float w = sr.size.x * std::fabs(scale.x) * px_per_unit_, h = sr.size.y * std::fabs(scale.y) * px_per_unit_;
    const Vec2 at = world_pixels(engine, o.position());
    SDL_FRect r{at.x - w / 2, at.y - h / 2, w, h};
    fill(&r, 1, sr.color, SDL_BLENDMODE_BLEND);
    ++sprites_drawn_;
}

// The texture copied into dst (its own size, on whole pixels) upside down: each row of the
// field it covers takes its mirrored row (sparse art: only that row's runs).
void FrameDrawer::copy_rows_mirrored(const SpriteArt::Texture& art, const SDL_FRect& dst, const CellRuns* runs) {
    if (batch_) {
        // A GPU mirrors for free: one flipped copy lands each row where the rows would (sparse
        // art: one a run, so the clear cells cost nothing to blend).
        if (!runs) {
            copy_ex(art.texture, art.src(), dst, 0, nullptr, SDL_FLIP_VERTICAL);
            return;
        }
        for (const CellRuns::Run& r : runs->runs) {
            const SDL_Rect src{r.sx, r.sy, r.w, r.h};
            const SDL_FRect out{dst.x + static_cast<float>(r.x), dst.y + static_cast<float>(art.h - r.y - r.h),
                                static_cast<float>(r.w), static_cast<float>(r.h)};
            if (out.y + out.h > lb_.view.y && out.y < lb_.view.y + lb_.view.h)
                copy_ex(art.texture, &src, out, 0, nullptr, SDL_FLIP_VERTICAL);
        }
        return;
    }
    SDL_Texture* tex = art.texture;
    const int tex_h = art.h;
    const int top = static_cast<int>(dst.y), left = static_cast<int>(dst.x);
    const int y0 = std::max(top, lb_.view.y), y1 = std::min(top + tex_h, lb_.view.y + lb_.view.h);
    const int w = static_cast<int>(dst.w);
    for (int y = y0; y < y1; ++y) {
        const int sy = tex_h - 1 - (y - top);
        if (!runs) {
            const SDL_Rect src{0, sy, w, 1};
            const SDL_Rect row{left, y, w, 1};
            SDL_RenderCopy(renderer_, tex, &src, &row);
            continue;
        }
        const std::size_t band = static_cast<std::size_t>(sy / CellRuns::kCell);
        for (int k = runs->band_first[band]; k < runs->band_first[band + 1]; ++k) {
            const CellRuns::Run& r = runs->runs[static_cast<std::size_t>(k)];
            const SDL_Rect src{r.sx, r.sy + sy - r.y, r.w, 1};
            const SDL_Rect row{left + r.x, y, r.w, 1};
            SDL_RenderCopy(renderer_, tex, &src, &row);
        }
    }
}

// The texture's runs copied into dst (its own size, on whole pixels); runs outside the
// field are skipped.
void FrameDrawer::copy_runs(SDL_Texture* tex, const CellRuns& runs, const SDL_FRect& dst) {
    const int left = static_cast<int>(dst.x), top = static_cast<int>(dst.y);
    for (const CellRuns::Run& r : runs.runs) {
        if (top + r.y + r.h <= lb_.view.y || top + r.y >= lb_.view.y + lb_.view.h) continue;
        const SDL_Rect src{r.sx, r.sy, r.w, r.h};
        const SDL_Rect out{left + r.x, top + r.y, r.w, r.h};
        if (batch_)
            copy(tex, &src, SDL_FRect{static_cast<float>(out.x), static_cast<float>(out.y), static_cast<float>(out.w),
                                      static_cast<float>(out.h)});
        else
            SDL_RenderCopy(renderer_, tex, &src, &out);
    }
}

// Packed art drawn into dst at any size, turned by angle (degrees, clockwise) about centre
// (window pixels) and mirrored as asked, run by run: each run lands where it lies in the art.
void FrameDrawer::copy_packed(SDL_Texture* tex, const CellRuns& runs, int art_w, int art_h, const SDL_FRect& dst,
                              double angle, const SDL_FPoint& centre, int flip) {
    if (art_w <= 0 || art_h <= 0) return;
    const float sx = dst.w / static_cast<float>(art_w), sy = dst.h / static_cast<float>(art_h);
    for (const CellRuns::Run& r : runs.runs) {
        const SDL_Rect src{r.sx, r.sy, r.w, r.h};
        const int x = (flip & SDL_FLIP_HORIZONTAL) ? art_w - r.x - r.w : r.x;
        const int y = (flip & SDL_FLIP_VERTICAL) ? art_h - r.y - r.h : r.y;
        const SDL_FRect out{dst.x + static_cast<float>(x) * sx, dst.y + static_cast<float>(y) * sy,
                            static_cast<float>(r.w) * sx, static_cast<float>(r.h) * sy};
        if (angle == 0 && flip == 0) {
            SDL_RenderCopyF(renderer_, tex, &src, &out);
        } else {
            const SDL_FPoint c{centre.x - out.x, centre.y - out.y};
            SDL_RenderCopyExF(renderer_, tex, &src, &out, angle, &c, static_cast<SDL_RendererFlip>(flip));
        }
    }
}

void FrameDrawer::draw_particles(Engine& engine, const ParticleEffect& fx) {
    auto parts = fx.particles();
    if (parts.empty()) return;
    const SpriteInfo* info = fx.sprite.empty() ? nullptr : art_.find(fx.sprite);
    for (const ParticleEffect::Particle& p : parts) {
        float d = p.size * px_per_unit_;
        if (d < 0.5f || p.color.a <= 0) continue;
        Vec2 at = world_pixels(engine, p.position);
        if (at.x + d < lb_.view.x || at.x - d > lb_.view.x + lb_.view.w || at.y + d < lb_.view.y ||
            at.y - d > lb_.view.y + lb_.view.h)
            continue;
        const SpriteArt::Texture art = info ? art_.texture(*info, d, d) : SpriteArt::Texture{art_.dot(), 0, 0};
        SDL_Texture* tex = art.texture;
        if (!tex) continue;
        SDL_FRect dst{at.x - d / 2, at.y - d / 2, d, d};
        SDL_SetTextureColorMod(tex, byte(p.color.r), byte(p.color.g), byte(p.color.b));
        SDL_SetTextureAlphaMod(tex, byte(p.color.a));
        // A page of shared art holds whatever blend its last draw set: particles blend.
        if (art.src()) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        const CellRuns* runs = info ? art_.runs(tex) : nullptr;
        if (runs && runs->packed) {
            SpriteArt::Texture t = art_.texture(*info, d, d);
            copy_packed(tex, *runs, t.w, t.h, dst, 0, SDL_FPoint{0, 0}, 0);
        } else {
            copy(tex, art.src(), dst);
        }
        ++particles_drawn_;
    }
}

void FrameDrawer::push_clip(const PixelRect& r) {
    PixelRect c = r;
    if (!clips_.empty()) {
        const PixelRect& t = clips_.back();
        int x0 = std::max(c.x, t.x), y0 = std::max(c.y, t.y);
        int x1 = std::min(c.x + c.w, t.x + t.w), y1 = std::min(c.y + c.h, t.y + t.h);
        c = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    clips_.push_back(c);
    SDL_Rect s{c.x, c.y, std::max(c.w, 1), std::max(c.h, 1)};
    set_clip(&s);
}

void FrameDrawer::pop_clip() {
    clips_.pop_back();
    if (clips_.empty()) {
        set_clip(nullptr);
    } else {
        const PixelRect& c = clips_.back();
        SDL_Rect s{c.x, c.y, std::max(c.w, 1), std::max(c.h, 1)};
        set_clip(&s);
    }
}

}  // namespace hs::sdl

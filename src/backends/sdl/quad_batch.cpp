/*
 * Holds each copy or fill as two entries at the same index: the draw with its SDL parameters, and
 * an item with the state and bounds that ordering needs. flush() has batch_order() arrange the
 * indices, counts the runs and sends the draws in that order, changing the clip only where it
 * differs. Clip rectangles are kept once each and named by index, which stays valid until flush()
 * empties all the lists. Textures are held by pointer, so they must outlive the flush.
 */
#include "backends/sdl/quad_batch.h"

#include <algorithm>
#include <cmath>

namespace hs::sdl {

namespace {

bool same_state(const BatchItem& a, const BatchItem& b) {
    return a.texture == b.texture && a.blend == b.blend && a.clip == b.clip;
}

// Shared edges count as touching: a box ending at 10 and one starting at 10 keep their order.
bool touch(const BatchItem& a, const BatchItem& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

}  // namespace

// With A and C on one texture and B between them on another, the order becomes A, C, B when C is
// clear of B: two runs instead of three. If C touches B, the order stays A, B, C, because C must
// still be drawn over B.
void batch_order(const std::vector<BatchItem>& items, std::vector<int>& order, int look_ahead,
                 BatchScratch* scratch) {
    const int n = static_cast<int>(items.size());
    order.clear();
    order.reserve(items.size());
    BatchScratch local;
    BatchScratch& s = scratch ? *scratch : local;
    // The items not sent yet, in their order, as a list: sent ones are unlinked.
    std::vector<int>& next = s.next;
    std::vector<int>& prev = s.prev;
    next.resize(items.size() + 1);
    prev.resize(items.size() + 1);
    for (int i = 0; i <= n; ++i) {
        next[i] = i + 1;
        prev[i] = i - 1;
    }
    // Constant-time removal that needs no test for either end, since the list is a ring through
    // index n.
    auto unlink = [&](int i) {
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
    };
    // Index n stands for the list's head: next[n] is the first item left.
    next[n] = n > 0 ? 0 : n;
    // Closes the ring; without it, unlinking item 0 would write to next[-1].
    if (n > 0) prev[0] = n;
    std::vector<int>& passed = s.passed;
    while (next[n] < n) {
        const int first = next[n];
        order.push_back(first);
        unlink(first);
        passed.clear();
        for (int j = next[n]; j < n && static_cast<int>(passed.size()) <= look_ahead;) {
            const int after = next[j];
            bool joins = same_state(items[j], items[first]);
            // Only passed items matter: those already sent stay ahead of this one anyway.
            for (std::size_t k = 0; joins && k < passed.size(); ++k)
                if (touch(items[j], items[passed[k]])) joins = false;
            if (joins) {
                order.push_back(j);
                unlink(j);
            } else {
                // An item of the same state that was blocked lands here too, so later items
                // touching it cannot overtake it.
                passed.push_back(j);
            }
            j = after;
        }
    }
}

int batch_runs(const std::vector<BatchItem>& items, const std::vector<int>& order) {
    int runs = 0;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (k == 0 || !same_state(items[static_cast<std::size_t>(order[k])], items[static_cast<std::size_t>(order[k - 1])]))
            ++runs;
    return runs;
}

// Equal rectangles share one index, because batching compares indices: a second entry for the same
// rectangle would split a run.
void QuadBatch::set_clip(const SDL_Rect* r) {
    if (!r) {
        clip_ = -1;
        return;
    }
    if (clip_ >= 0 && SDL_RectEquals(r, &clips_[static_cast<std::size_t>(clip_)])) return;
    for (std::size_t i = 0; i < clips_.size(); ++i)
        if (SDL_RectEquals(r, &clips_[i])) {
            clip_ = static_cast<int>(i);
            return;
        }
    clips_.push_back(*r);
    clip_ = static_cast<int>(clips_.size()) - 1;
}

// With the margin, a span from 10.3 to 20.6 is held as 9 to 22.
void QuadBatch::add(const Draw& d, float x0, float y0, float x1, float y1) {
    // A pixel of margin: a pixel whose centre an edge passes near, and linear filtering's reach.
    BatchItem item{d.texture, static_cast<int>(d.blend), clip_, std::floor(x0) - 1, std::floor(y0) - 1,
                   std::ceil(x1) + 1, std::ceil(y1) + 1};
    if (clip_ >= 0) {
        // Nothing reaches outside the clip, so two draws apart inside their clips never meet.
        const SDL_Rect& c = clips_[static_cast<std::size_t>(clip_)];
        item.x0 = std::max(item.x0, static_cast<float>(c.x) - 1);
        item.y0 = std::max(item.y0, static_cast<float>(c.y) - 1);
        item.x1 = std::min(item.x1, static_cast<float>(c.x + c.w) + 1);
        item.y1 = std::min(item.y1, static_cast<float>(c.y + c.h) + 1);
    }
    // Both lists grow together, as flush() uses one index for the two.
    draws_.push_back(d);
    items_.push_back(item);
}

void QuadBatch::copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, bool ex, double angle,
                     const SDL_FPoint* centre, SDL_RendererFlip flip) {
    // A null texture is what marks a fill, so it must not be stored for a copy.
    if (!tex) return;
    Draw d;
    d.texture = tex;
    if (src) {
        d.src = *src;
        d.has_src = true;
    }
    d.dst = dst;
    d.ex = ex;
    d.angle = angle;
    d.flip = flip;
    if (centre) {
        d.centre = *centre;
        d.has_centre = true;
    }
    // Read now, so the caller can recolour the same texture for its next copy before anything is
    // sent.
    SDL_GetTextureColorMod(tex, &d.color.r, &d.color.g, &d.color.b);
    SDL_GetTextureAlphaMod(tex, &d.color.a);
    SDL_GetTextureBlendMode(tex, &d.blend);
    float x0 = dst.x, y0 = dst.y, x1 = dst.x + dst.w, y1 = dst.y + dst.h;
    if (ex && angle != 0) {
        // Turned about its centre (the middle of dst unless given): within the circle through
        // the farthest corner, whichever way it turns.
        const float cx = dst.x + (centre ? centre->x : dst.w / 2), cy = dst.y + (centre ? centre->y : dst.h / 2);
        // The farther side on each axis, for a pivot off the middle. A 30 by 40 rectangle about
        // its middle gives 15 and 20, so a radius of 25 and a 50 by 50 box.
        const float dx = std::max(cx - dst.x, dst.x + dst.w - cx), dy = std::max(cy - dst.y, dst.y + dst.h - cy);
        const float r = std::sqrt(dx * dx + dy * dy);
        x0 = cx - r;
        x1 = cx + r;
        y0 = cy - r;
        y1 = cy + r;
    }
    add(d, x0, y0, x1, y1);
}

// Each rectangle is held as its own draw, so one that is overlapped does not keep the others from
// moving.
void QuadBatch::fill(const SDL_FRect* rects, int count, SDL_Color c, SDL_BlendMode blend) {
    for (int i = 0; i < count; ++i) {
        Draw d;
        d.dst = rects[i];
        d.color = c;
        d.blend = blend;
        add(d, rects[i].x, rects[i].y, rects[i].x + rects[i].w, rects[i].y + rects[i].h);
    }
}

void QuadBatch::flush() {
    batch_order(items_, order_, kBatchLookAhead, &scratch_);
    last_runs_ = batch_runs(items_, order_);
    last_draws_ = static_cast<int>(draws_.size());
    // Neither an index nor -1, so the first draw sets the clip whatever the renderer had before.
    int clip = -2;  // not set yet
    for (int i : order_) {
        const Draw& d = draws_[static_cast<std::size_t>(i)];
        const int want = items_[static_cast<std::size_t>(i)].clip;
        if (want != clip) {
            SDL_RenderSetClipRect(renderer_, want >= 0 ? &clips_[static_cast<std::size_t>(want)] : nullptr);
            clip = want;
        }
        if (!d.texture) {
            SDL_SetRenderDrawBlendMode(renderer_, d.blend);
            SDL_SetRenderDrawColor(renderer_, d.color.r, d.color.g, d.color.b, d.color.a);
            SDL_RenderFillRectF(renderer_, &d.dst);
            continue;
        }
        // Set again for each draw, since one texture may be held with several colours. It keeps
        // the values of the last draw sent with it.
        SDL_SetTextureColorMod(d.texture, d.color.r, d.color.g, d.color.b);
        SDL_SetTextureAlphaMod(d.texture, d.color.a);
        SDL_SetTextureBlendMode(d.texture, d.blend);
        const SDL_Rect* src = d.has_src ? &d.src : nullptr;
        if (d.ex)
            SDL_RenderCopyExF(renderer_, d.texture, src, &d.dst, d.angle, d.has_centre ? &d.centre : nullptr, d.flip);
        else
            SDL_RenderCopyF(renderer_, d.texture, src, &d.dst);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    draws_.clear();
    items_.clear();
    // Emptied together with resetting clip_, which would otherwise index a missing rectangle. A
    // clip wanted after the flush has to be set again.
    clips_.clear();
    clip_ = -1;
}

}  // namespace hs::sdl

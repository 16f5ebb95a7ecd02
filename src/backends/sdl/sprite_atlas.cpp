/*
 * Packs small surfaces into a few large textures and gives their places back. SpriteAtlas::add()
 * brings a surface to the atlas's pixel format, builds a bordered copy in scratch_, asks the
 * packer of each page in turn for a place, and uploads the copy there; a new page is made only
 * when those present have no room. The caller gets the area inside the border, and remove() needs
 * exactly that area, since it works out the packed rectangle from it.
 */
#include "backends/sdl/sprite_atlas.h"

#include <algorithm>

namespace hs::sdl {

// Takes the leftmost free span that is wide enough and cuts the piece from its left end. The
// rectangle keeps the piece's own height, not the shelf's, so used_ counts the piece alone. A span
// used up is erased, so no span of zero width stays in the list.
bool ShelfPacker::take(Shelf& s, int w, int h, SDL_Rect* at) {
    for (std::size_t i = 0; i < s.free.size(); ++i) {
        Span& span = s.free[i];
        if (span.w < w) continue;
        *at = {span.x, s.y, w, h};
        span.x += w;
        span.w -= w;
        if (span.w == 0) s.free.erase(s.free.begin() + static_cast<std::ptrdiff_t>(i));
        ++s.pieces;
        used_ += static_cast<long>(w) * h;
        return true;
    }
    return false;
}

// Tries the cheapest fit first. For h = 40 the first pass accepts shelves 40 to 52 rows high (40 +
// 10 + 2); a taller one is used only once no new shelf can be opened.
bool ShelfPacker::add(int w, int h, SDL_Rect* at) {
    if (w <= 0 || h <= 0 || w > w_ || h > h_) return false;
    // A shelf about the piece's height first, so little of its height goes unused.
    for (Shelf& s : shelves_)
        if (s.h >= h && s.h <= h + h / 4 + 2 && take(s, w, h, at)) return true;
    if (top_ + h <= h_) {
        shelves_.push_back({top_, h, {{0, w_}}});
        top_ += h;
        // Cannot fail: the new shelf is free over the full width, and w was checked against it
        // above.
        return take(shelves_.back(), w, h, at);
    }
    // No room for a new shelf: an empty one, whatever its height, or any with room.
    for (Shelf& s : shelves_)
        if (s.pieces == 0 && s.h >= h && take(s, w, h, at)) return true;
    for (Shelf& s : shelves_)
        if (s.h >= h && take(s, w, h, at)) return true;
    return false;
}

// The rectangle must be the one add() gave: its y names the shelf, and its size is taken off
// used_.
void ShelfPacker::remove(const SDL_Rect& at) {
    auto shelf = std::find_if(shelves_.begin(), shelves_.end(), [&](const Shelf& s) { return s.y == at.y; });
    if (shelf == shelves_.end()) return;
    std::vector<Span>& spans = shelf->free;
    auto pos = std::lower_bound(spans.begin(), spans.end(), at.x, [](const Span& s, int x) { return s.x < x; });
    // With {0, 10} and {30, 20} free, giving back x = 10, w = 20 first makes {10, 40}, then {0,
    // 50}.
    pos = spans.insert(pos, {at.x, at.w});
    // Joined with the free spans it touches on either side.
    if (auto next = pos + 1; next != spans.end() && pos->x + pos->w == next->x) {
        pos->w += next->w;
        spans.erase(next);
    }
    if (pos != spans.begin()) {
        auto before = pos - 1;
        if (before->x + before->w == pos->x) {
            before->w += pos->w;
            spans.erase(pos);
        }
    }
    --shelf->pieces;
    used_ -= static_cast<long>(at.w) * at.h;
    // Empty shelves at the top give their rows back for shelves of any height.
    while (!shelves_.empty() && shelves_.back().pieces == 0) {
        top_ = shelves_.back().y;
        shelves_.pop_back();
    }
}

SpriteAtlas::SpriteAtlas(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0)
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
            if (info.texture_formats[i] == SDL_PIXELFORMAT_ARGB8888 ||
                info.texture_formats[i] == SDL_PIXELFORMAT_ABGR8888) {
                // The first match in the renderer's list wins, else the default stays. Either way
                // a pixel is four bytes, which scratch_ and the upload pitch rely on.
                format_ = info.texture_formats[i];
                break;
            }
}

SpriteAtlas::~SpriteAtlas() {
    for (auto& p : pages_)
        if (p->texture) SDL_DestroyTexture(p->texture);
}

SpriteAtlas::Piece SpriteAtlas::add(SDL_Surface* s) {
    if (!s || s->w <= 0 || s->h <= 0 || s->w > kMaxSide || s->h > kMaxSide) return {};
    SDL_Surface* own = s->format->format == format_ ? s : SDL_ConvertSurfaceFormat(s, format_, 0);
    if (!own) return {};
    // The piece with its edge pixels repeated once around it.
    const int w = own->w + 2, h = own->h + 2;
    scratch_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (SDL_MUSTLOCK(own)) SDL_LockSurface(own);
    for (int y = 0; y < h; ++y) {
        // Border rows read the nearest real row: a surface 3 rows high gives 5 rows, read from 0,
        // 0, 1, 2, 2.
        const int sy = std::clamp(y - 1, 0, own->h - 1);
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const Uint8*>(own->pixels) + sy * own->pitch);
        uint32_t* out = &scratch_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
        out[0] = row[0];
        std::copy(row, row + own->w, out + 1);
        out[w - 1] = row[own->w - 1];
    }
    if (SDL_MUSTLOCK(own)) SDL_UnlockSurface(own);
    // Only the converted copy is freed here; the surface passed in belongs to the caller.
    if (own != s) SDL_FreeSurface(own);

    SDL_Rect at{};
    Page* page = nullptr;
    for (auto& p : pages_)
        if (p->packer.add(w, h, &at)) {
            page = p.get();
            break;
        }
    if (!page) {
        if (pages_.size() >= kMaxPages) return {};
        auto p = std::make_unique<Page>();
        p->texture = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STATIC, kPageSide, kPageSide);
        // The page joins pages_ only after the piece has its place, so a failure here leaves no
        // page behind.
        if (!p->texture || !p->packer.add(w, h, &at)) {
            if (p->texture) SDL_DestroyTexture(p->texture);
            return {};
        }
        SDL_SetTextureBlendMode(p->texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(p->texture, SDL_ScaleModeLinear);
        pages_.push_back(std::move(p));
        page = pages_.back().get();
    }
    if (SDL_UpdateTexture(page->texture, &at, scratch_.data(), w * 4) != 0) {
        // The place goes back to the packer, but a page just made stays for later pieces.
        page->packer.remove(at);
        return {};
    }
    return {page->texture, {at.x + 1, at.y + 1, at.w - 2, at.h - 2}};
}

bool SpriteAtlas::remove(SDL_Texture* texture, const SDL_Rect& area) {
    for (auto& p : pages_)
        if (p->texture == texture) {
            // Undoes the inset made by add(): an area of {1, 1, 10, 6} stands for the packed {0,
            // 0, 12, 8}. A page emptied this way keeps its texture for later pieces.
            p->packer.remove({area.x - 1, area.y - 1, area.w + 2, area.h + 2});
            return true;
        }
    return false;
}

bool SpriteAtlas::holds(SDL_Texture* texture) const {
    return std::any_of(pages_.begin(), pages_.end(), [&](const auto& p) { return p->texture == texture; });
}

}  // namespace hs::sdl

// Small art on a GPU renderer shares a few large textures (pages), so the draws of different
// sprites can go in one draw call. Each piece is stored with its edge pixels repeated once
// around it: a stretched or turned draw then samples its edge just as from a texture of its own.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace hs::sdl {

// Rectangles placed on shelves (rows of one height) of a w x h area, and given back. A shelf
// takes pieces up to its height and a little less; a freed place is used again, and a shelf
// left empty takes pieces of any height up to its own.
class ShelfPacker {
public:
    ShelfPacker(int w, int h) : w_(w), h_(h) {}
    // A place for a w x h piece, or false when none is left.
    bool add(int w, int h, SDL_Rect* at);
    // Gives back a place add() gave.
    void remove(const SDL_Rect& at);
    // Pixels in use.
    long used() const { return used_; }

private:
    struct Span {
        int x, w;
    };
    struct Shelf {
        int y, h;
        std::vector<Span> free;  // by x, never touching one another
        int pieces = 0;
    };
    bool take(Shelf& s, int w, int h, SDL_Rect* at);
    int w_, h_;
    int top_ = 0;  // the first row no shelf holds
    std::vector<Shelf> shelves_;  // by y
    long used_ = 0;
};

class SpriteAtlas {
public:
    // Pieces up to this side (the art's own pixels) go in the atlas; larger art has its own texture.
    static constexpr int kMaxSide = 256;
    static constexpr int kPageSide = 2048;
    static constexpr int kMaxPages = 3;

    explicit SpriteAtlas(SDL_Renderer* renderer);
    ~SpriteAtlas();
    SpriteAtlas(const SpriteAtlas&) = delete;
    SpriteAtlas& operator=(const SpriteAtlas&) = delete;

    // Copies the surface's pixels into a page: its texture and the piece's place there, or no
    // texture when it does not fit (too large, the pages full). The surface stays the caller's.
    struct Piece {
        SDL_Texture* page = nullptr;
        SDL_Rect area{};
    };
    Piece add(SDL_Surface* s);
    // Gives the piece's place back; false when the texture is not one of the pages.
    bool remove(SDL_Texture* page, const SDL_Rect& area);
    bool holds(SDL_Texture* texture) const;
    std::size_t pages() const { return pages_.size(); }

private:
    struct Page {
        SDL_Texture* texture = nullptr;
        ShelfPacker packer{kPageSide, kPageSide};
    };
    SDL_Renderer* renderer_;
    uint32_t format_ = SDL_PIXELFORMAT_ARGB8888;
    std::vector<std::unique_ptr<Page>> pages_;
    std::vector<uint32_t> scratch_;
};

}  // namespace hs::sdl

// A frame's copies and fills on a GPU renderer, held and sent at the end in an order that lets
// the renderer join them. SDL's GLES2 renderer (the browser's WebGL) makes one draw call of
// consecutive draws that share a texture and blend mode; a new clip rectangle ends one. A draw
// is moved ahead only past draws whose bounds it does not touch, so every pixel comes out the
// same as drawing in the order asked.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace hs::sdl {

// What decides whether two draws can share a draw call, and where a draw may reach.
struct BatchItem {
    const void* texture = nullptr;  // null: a plain fill
    int blend = 0;
    int clip = -1;                  // index of its clip rectangle, -1 none
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the pixels it can touch (window pixels, inclusive margin)
};

// The order to send items in: each item after the first that starts a group pulls forward the
// later items of the same texture, blend and clip that touch none of the items it passes over.
// Looks at most `look_ahead` passed-over items beyond a group's start, so the cost stays linear.
constexpr int kBatchLookAhead = 48;
// scratch: lists kept between calls, so a frame's ordering allocates nothing once they have grown.
struct BatchScratch {
    std::vector<int> next, prev, passed;
};
void batch_order(const std::vector<BatchItem>& items, std::vector<int>& order, int look_ahead = kBatchLookAhead,
                 BatchScratch* scratch = nullptr);
// Draw calls the renderer makes sending items in that order: one per run of the same texture,
// blend and clip.
int batch_runs(const std::vector<BatchItem>& items, const std::vector<int>& order);

class QuadBatch {
public:
    explicit QuadBatch(SDL_Renderer* renderer) : renderer_(renderer) {}

    // The clip rectangle of the draws that follow (null: none), as SDL_RenderSetClipRect.
    void set_clip(const SDL_Rect* r);
    // SDL_RenderCopyF (ex false) or SDL_RenderCopyExF of the texture with its colour, alpha
    // and blend mode as they are set now.
    void copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, bool ex = false, double angle = 0,
              const SDL_FPoint* centre = nullptr, SDL_RendererFlip flip = SDL_FLIP_NONE);
    // SDL_RenderFillRectsF in a colour and blend mode.
    void fill(const SDL_FRect* rects, int count, SDL_Color c, SDL_BlendMode blend);
    // Sends everything held, reordered, and forgets it; the clip is left off.
    void flush();
    // Draw calls the last flush made the renderer send, and the draws it held.
    int last_runs() const { return last_runs_; }
    int last_draws() const { return last_draws_; }

private:
    struct Draw {
        SDL_Texture* texture = nullptr;
        SDL_Rect src{};
        bool has_src = false, ex = false, has_centre = false;
        SDL_FRect dst{};
        double angle = 0;
        SDL_FPoint centre{};
        SDL_RendererFlip flip = SDL_FLIP_NONE;
        SDL_Color color{};
        SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    };
    void add(const Draw& d, float x0, float y0, float x1, float y1);

    SDL_Renderer* renderer_;
    std::vector<Draw> draws_;
    std::vector<BatchItem> items_;
    std::vector<SDL_Rect> clips_;
    std::vector<int> order_;
    BatchScratch scratch_;
    int clip_ = -1;
    int last_runs_ = 0, last_draws_ = 0;
};

}  // namespace hs::sdl

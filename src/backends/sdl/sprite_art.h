// The art: the sprite manifest (content/art/sprites.json) and its SVG files, rasterised by
// SDL2_image at the pixel size each sprite is drawn at and kept as textures by sprite and
// size. A change of window size drops them all, so the art is always crisp.
#pragma once

#include <SDL_rect.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backends/sdl/blit_format.h"
#include "backends/sdl/raster_worker.h"
#include "platform/math.h"
#include "platform/string_map.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace hs::sdl {

class ArtReadAhead;
class ArtRows;

struct SpriteInfo {
    int id = 0;
    std::string name;
    std::string svg;         // the file's text, read once
    std::string file;        // where it came from, for messages
    Vec2 size{1, 1};         // world units, or canvas units for "ui_" sprites
    Vec2 pivot{0.5f, 0.5f};  // fraction of the width from the left, of the height from the bottom
    bool ui = false;
    bool opaque = false;  // the art fills its whole rectangle with solid colour (backdrops)
    bool exact = false;   // drawn at one size (opaque backdrops, overlays over the whole field):
                          // made at exactly that size, so it is copied, never stretched
    int pressed = -1;  // "<name>_pressed" and "<name>_disabled", when the art has them
    int disabled = -1;
    SDL_Texture* picture = nullptr;  // a picture decoded at run time, drawn as it is
    int picture_w = 0, picture_h = 0;
};

// Checks and decodes a picture from outside (check_picture's limits), on any thread; the surface,
// or nullptr with the reason.
SDL_Surface* decode_picture(const std::vector<uint8_t>& bytes, std::size_t max_bytes, int max_side,
                            std::string* error);

class SpriteAtlas;

class SpriteArt {
public:
    struct Texture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        // Where the art lies in texture when that is an atlas page (small art on a GPU
        // renderer); empty when the texture is the art's own.
        SDL_Rect area{};
        const SDL_Rect* src() const { return area.w > 0 ? &area : nullptr; }
    };

    // target_format: on a software renderer without a window, the format of the surface it
    // draws into (0: art kept as the rasteriser makes it).
    explicit SpriteArt(SDL_Renderer* renderer, uint32_t target_format = 0);
    ~SpriteArt();
    SpriteArt(const SpriteArt&) = delete;
    SpriteArt& operator=(const SpriteArt&) = delete;

    // Reads the manifest and every file it names; false with the reason when the manifest
    // itself cannot be read. A sprite whose file is missing is logged and left out.
    bool load(const std::string& art_dir, std::string* error);

    // Decodes a PNG or JPEG from memory and draws it under name (a UI sprite of its own
    // pixel size), replacing an earlier picture of that name. The header is read first, so a
    // picture too large is refused before any pixels are decoded. False with the reason.
    bool add_picture(std::string_view name, const std::vector<uint8_t>& bytes, std::size_t max_bytes,
                     int max_side, std::string* error);
    // The second half of add_picture, for a picture decoded elsewhere (the surface is taken).
    bool add_surface(std::string_view name, SDL_Surface* surface, std::string* error);
    // False (with why) when name is a sprite of the art, which a picture never replaces.
    bool can_take_picture(std::string_view name, std::string* error) const;

    // The sprite of that name, or nullptr (logged once per name).
    const SpriteInfo* find(std::string_view name);
    const SpriteInfo* at(int id) const {
        return id >= 0 && id < static_cast<int>(sprites_.size()) ? &sprites_[id] : nullptr;
    }
    const std::vector<SpriteInfo>& sprites() const { return sprites_; }

    // The sprite rasterised to cover w x h pixels (one of a few sizes per octave); grey
    // gives its colourless version (disabled controls).
    // flip_x / flip_y give it mirrored, made once: a plain copy then draws it, which in the
    // software renderer is far cheaper than a flipped one.
    Texture texture(const SpriteInfo& sprite, float w, float h, bool grey = false, bool flip_x = false,
                    bool flip_y = false);
    // The visible runs of a texture of this cache, when it is large, sparse art with alpha;
    // null otherwise. On the software renderer a packed texture (sparse world art drawn at one
    // size, the star field) holds only its runs and must be drawn through them
    // (FrameDrawer::copy_packed); its Texture's w and h are the art's own. A GPU's art is
    // never packed.
    const CellRuns* runs(SDL_Texture* texture) const {
        if (runs_.empty()) return nullptr;
        auto it = runs_.find(texture);
        return it == runs_.end() ? nullptr : &it->second;
    }
    // Rows [y0, y1) of a texture of this cache are about to be drawn. Large opaque backdrops on
    // the software renderer hold only the rows drawn lately (ArtRows): whatever draws
    // one copies only rows it has shown so, in the same frame. A no-op for any other texture.
    void show_rows(SDL_Texture* texture, int y0, int y1);
    // The rows of such a texture in memory now, once it is held by rows (for tests).
    bool rows_held(SDL_Texture* texture, int* first, int* last) const;
    // base (a texture of this cache) with a fixed tint (colour and alpha, 0xRRGGBBAA) multiplied
    // into its pixels, or no texture when that is not worth it yet: the software renderer
    // blends plain art several times faster than tinted art, and a large tinted image (the
    // level map's world bands) was most of a frame. A tint that keeps changing (a fade, a
    // press) is left to the renderer; one held for a few frames is copied, a band of
    // rows a frame.
    // Made only when tinting() is on.
    SDL_Texture* tinted(const Texture& base, uint32_t rgba);
    // Art at least this large (pixels) is worth a tinted copy.
    static constexpr int kTintMinArea = 256 * 256;
    // Asks, ahead of need, for tinted(texture(sprite, w, h), rgba) as prepare() asks for the
    // art (a scene being loaded): the copy is made on the worker and is ready, not made a band
    // a frame, when the scene's first frames draw it. Call after prepare() of the same art.
    void prepare_tinted(const SpriteInfo& sprite, float w, float h, uint32_t rgba);
    void set_tinting(bool on) { tinting_ = on; }
    bool tinting() const { return tinting_; }
    // Tinted copies ready (for tests).
    std::size_t tinted_count() const;
    // A soft round dot for particles without a sprite, and a plain white square.
    SDL_Texture* dot() const { return dot_; }
    SDL_Texture* white() const { return white_; }

    // While held (the window is being resized), a sprite that has any rasterisation draws with
    // it, stretched, instead of making a new one for every intermediate size. Letting go drops
    // them all, so the settled size gets crisp art.
    void set_hold(bool hold);
    bool held() const { return hold_; }
    // Rasterises, ahead of need, the next world sprite (at its own size in the manifest) that
    // is not ready yet, one at a time on the worker, so nothing stalls; a call makes the texture
    // of the one done. Very large art is left to be made when drawn. Returns false once every
    // sprite is ready.
    bool warm(float px_per_unit);

    // Asks, ahead of need, for what texture() will be asked for (a scene being loaded): it is
    // rasterised on a worker thread and kept (pinned) until unpin_all().
    void prepare(const SpriteInfo& sprite, float w, float h, bool grey = false, bool flip_x = false,
                 bool flip_y = false);
    // While set, what prepare() asks for is kept for good (never released, whatever the
    // budget): the loading screen, shown at once by every scene change.
    void set_keeping(bool keep) { keeping_ = keep; }
    // Makes textures of what the worker finished (a frame's step), about a 1080 x 1920 window's
    // worth of pixels a call and at least one picture; true while any is pending.
    bool finish_prepared();
    // Lets earlier prepared art go the usual way (a new scene is being prepared), and drops
    // the tinted copies.
    void unpin_all();

    // Ends a frame: rasterisations unused for a while are released.
    void end_frame();
    // Drops every rasterisation (the window changed size).
    void clear();
    std::size_t cached() const { return cache_.size(); }
    // Rasterisations made since the start (for the frame statistics).
    std::size_t made() const { return made_; }

    // Where the first screen's art is kept between launches, and large prepared art while it is
    // not drawn (empty: nowhere). Until store_first_screen(), art is read from there when it is
    // there, and what had to be rasterised is remembered; store_first_screen() writes it there
    // on a thread of its own (after the first frame, so the writing is off its path) and ends
    // the reading. Art a past session held there is dropped: it is of no use to this one (its
    // sizes follow the window), and the folder would otherwise grow with every window size.
    void set_disk_cache(std::string dir);
    // The first screen's files, read ahead while the window opened (taken from there instead
    // of read on the first frame); dropped by store_first_screen().
    void set_read_ahead(std::unique_ptr<ArtReadAhead> ahead);
    void store_first_screen();
    // Art read back from the disk (for the log and tests).
    std::size_t from_disk() const { return from_disk_; }
    // Prepared art held on disk now, its texture released (for tests).
    std::size_t cold_count() const;
    // Waits until the files store_first_screen() writes are written (tests, the end).
    void finish_storing();

private:
    struct Entry {
        Texture tex;
        uint64_t used = 0;
        bool pinned = false;  // prepared for the scene: kept however long it goes unused
        bool kept = false;    // prepared while keeping: kept for good, unpinning aside
        // Large prepared art not drawn for a while is held on disk instead (file, its key),
        // its texture released, and read back when it is drawn again.
        bool cold = false;
        std::string file;
        uint64_t hash = 0;
    };
    // Cache key: sprite, exact or bucketed, which side sets the size, grey, mirroring, and the
    // size of that side.
    struct Key {
        uint64_t value = 0;
        bool by_width = true;
        int bucket = 0;
        int other = 0;  // exact keys: the other side's size, 0 for the art's own proportions
    };
    static Key key_of(const SpriteInfo& sprite, float w, float h, bool grey, bool flip_x, bool flip_y, bool exact);
    // The worker's job for the sprite's rasterisation under key (no file, no tint).
    RasterWorker::Job raster_job(const SpriteInfo& sprite, const Key& key, bool grey, bool flip_x, bool flip_y) const;
    // Puts the sprite's rasterisation under key on the worker (finish_prepared() makes its texture).
    void queue(const SpriteInfo& sprite, const Key& key, float w, float h, bool grey, bool flip_x, bool flip_y);
    // held: when the art is large enough to be let go while not drawn, gets the file it is
    // written to (under key).
    Texture rasterise(const SpriteInfo& sprite, int w, int h, bool grey, bool flip_x, bool flip_y, int fit_w,
                      int fit_h, uint64_t key = 0, Entry* held = nullptr);
    // A rasterised surface as a texture in the renderer's blit format (and the surface freed).
    // pack: sparse art keeps only its runs' pixels (CellRuns::packed).
    // rows: the file of an opaque backdrop held by rows (rows_file) and its key, or empty.
    Texture to_texture(SDL_Surface* s, bool opaque, bool pack, const std::string& rows = {},
                       uint64_t rows_hash = 0);
    std::string rows_file(const SpriteInfo& sprite, uint64_t key, uint64_t* hash = nullptr) const;
    // Art of this size is held by rows (ArtRows) once made.
    bool by_rows_art(const SpriteInfo& sprite, int w, int h) const;
    SDL_Texture* by_rows(SDL_Surface* s, const std::string& file, uint64_t hash);
    void end_rows();
    std::unordered_map<SDL_Texture*, std::unique_ptr<ArtRows>> rows_;
    static bool packable(const SpriteInfo& sprite);
    void keep_to_budget();
    void make_plain_textures();
    // Destroys a texture of the cache and its tinted copies.
    void release(const Texture& t);
    bool copy_tinted(const Texture& base, uint32_t rgba, SDL_Texture* out, int y, int rows);
    void take_tinted(RasterWorker::Done& d);

    SDL_Renderer* renderer_;
    BlitFormats formats_;
    std::unique_ptr<SpriteAtlas> atlas_;  // GPU renderers only
    std::unordered_map<SDL_Texture*, CellRuns> runs_;
    std::vector<SpriteInfo> sprites_;
    StringMap<int> ids_;
    StringSet missing_;
    std::unordered_map<uint64_t, Entry> cache_;
    SDL_Texture* dot_ = nullptr;
    SDL_Texture* white_ = nullptr;
    uint64_t frame_ = 0;
    bool hold_ = false;
    std::size_t warm_next_ = 0;
    bool warming_ = false;  // warm()'s sprite is on the worker, under warming_key_
    uint64_t warming_key_ = 0;
    std::vector<uint64_t> last_exact_;  // by sprite: 1 + the frame it was last made at an exact size
    std::size_t made_ = 0;
    std::size_t bytes_ = 0;  // the cache's pixels
    struct Recent {
        int id = -1, w = 0, h = 0, fit_w = 0, fit_h = 0;  // sprite, size and grey, mirroring aside
        bool grey = false;
        SDL_Surface* surface = nullptr;
        std::string file{};  // or, for art read from the disk, its file (no copy kept)
        uint64_t file_hash = 0;
        uint64_t frame = 0;
        bool same(const Recent& o) const {
            return id == o.id && w == o.w && h == o.h && fit_w == o.fit_w && fit_h == o.fit_h && grey == o.grey;
        }
    } recent_;
    RasterWorker worker_;
    std::unordered_set<uint64_t> queued_;  // keys pushed to the worker and not back yet
    std::unordered_set<uint64_t> keep_;    // keys asked for while keeping, kept once made
    bool keeping_ = false;
    std::vector<RasterWorker::Done> done_;  // taken from the worker; from done_next_ on not made yet
    std::size_t done_next_ = 0;
    struct Tinted {
        SDL_Texture* texture = nullptr;
        int rows = 0;  // rows copied so far: usable once all are
        bool ready = false, failed = false;
        bool prepared = false, drawn = false;  // made ahead by the worker; drawn since
        uint64_t first = 0;  // the frame it was first asked for
        uint64_t used = 0;
        std::size_t bytes = 0;
    };
    std::map<std::pair<SDL_Texture*, uint32_t>, Tinted> tinted_;
    bool tinting_ = false;
    std::set<std::pair<uint64_t, uint32_t>> tinting_queued_;  // tinted copies on the worker: key, tint
    uint64_t tinted_made_frame_ = 0;  // 1 + the frame a tinted copy was last made in
    std::string disk_dir_;
    bool first_screen_ = true;  // the disk cache is read until the first screen is stored
    struct ToStore {
        std::string path;
        uint64_t hash = 0;
        SDL_Surface* surface = nullptr;
        uint32_t format = 0;  // kept in this format (the one it is drawn in), 0: as it is
        std::string from{};   // without a surface: the file its pixels are read from, and its key
        uint64_t from_hash = 0;
    };
    std::vector<ToStore> to_store_;
    std::unique_ptr<ArtReadAhead> ahead_;
    std::vector<std::string> first_files_;  // the first screen's files, for the next launch's list
    // The files being written, one thread writing them in turn; written_ holds the paths done.
    void store(ToStore t);
    void write_files();
    std::mutex store_mutex_;
    std::condition_variable store_wake_;
    std::deque<ToStore> store_queue_;
    std::size_t storing_ = 0;  // queued or being written
    StringSet written_;
    bool store_stop_ = false;
    std::thread writer_;
    std::size_t from_disk_ = 0;
    // Entries: prepared art held on disk (cold), and read back from there.
    bool go_cold(Entry& e);
    void held_file(const SpriteInfo& sprite, uint64_t key, std::string* file, uint64_t* hash) const;
    bool warm_up(uint64_t key, Entry& e);
    Entry entry(const Texture& t, bool pinned) const {
        Entry e;
        e.tex = t;
        e.used = frame_;
        e.pinned = pinned;
        return e;
    }
    std::size_t held_bytes(const Entry& e) const { return e.cold ? 0 : static_cast<std::size_t>(e.tex.w) * e.tex.h * 4; }
};

}  // namespace hs::sdl

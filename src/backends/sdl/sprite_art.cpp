#include "backends/sdl/sprite_art.h"

#include "backends/sdl/sprite_atlas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "backends/sdl/art_disk_cache.h"
#include "backends/sdl/art_rows.h"
#include "backends/sdl/letterbox.h"
#include "backends/sdl/raster_worker.h"
#include "platform/content_file.h"
#include "platform/log.h"
#include "platform/picture_header.h"

namespace hs::sdl {

namespace {

constexpr uint64_t kKeepFrames = 600;  // a rasterisation unused this long is released
// The most the rasterised art may hold; in software drawing it is all in the process's memory.
constexpr std::size_t kBudgetBytes = std::size_t{12} << 20;
// Art made at one exact size and asked for at another within this many frames is taken to be
// changing size.
constexpr uint64_t kSettleFrames = 30;
// A tint held this many frames is copied into the art's pixels.
constexpr uint64_t kTintSettleFrames = 4;
// Prepared art this large, not drawn for this long (a hidden panel, the loading screen in a
// level), is held on disk instead of in memory, and read back when it is drawn again. From
// this size on a texture has pages of its own (the allocator's mmap threshold), so letting
// it go gives its memory back.
constexpr std::size_t kColdBytes = std::size_t{128} << 10;
constexpr uint64_t kColdFrames = 300;
// How much finished art becomes textures in a frame: each pixel is copied and its pages mapped
// on the game thread (a backdrop the size of a 1080 x 1920 window about 3 ms), so a frame takes
// about one window's worth, and always at least one picture.
constexpr std::size_t kMadePixelsPerFrame = std::size_t{1} << 21;
// Opaque world art this large (a backdrop tile) holds in memory only its rows in view, on the
// software renderer (ArtRows).
constexpr std::size_t kRowsBytes = std::size_t{1} << 20;
// How much of a tinted copy is made in a frame (about a millisecond of software drawing).
constexpr int kTintPixelsPerFrame = 256 * 1024;

std::size_t bytes_of(const hs::sdl::SpriteArt::Texture& t) { return static_cast<std::size_t>(t.w) * t.h * 4; }

// Whether a text can be an SVG drawing: an <svg> element that is closed at the end. A truncated or
// garbled file fails here, instead of rasterising to nothing without a word.
bool looks_like_svg(std::string_view text) {
    const auto open = text.find("<svg");
    if (open == std::string_view::npos) return false;
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos) return false;
    text = text.substr(0, end + 1);
    return text.size() >= 6 && text.substr(text.size() - 6) == "</svg>" && text.rfind("</svg>") > open;
}

Vec2 pair_of(const nlohmann::json& j, Vec2 def) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return def;
    return {j[0].get<float>(), j[1].get<float>()};
}

}  // namespace

SpriteArt::SpriteArt(SDL_Renderer* renderer, uint32_t target_format)
    : renderer_(renderer), formats_(blit_formats(renderer, target_format)) {
    make_plain_textures();
    // A GPU tints for free; the software renderer is where tinted copies pay.
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
        tinting_ = (info.flags & SDL_RENDERER_SOFTWARE) && (info.flags & SDL_RENDERER_TARGETTEXTURE);
        // A GPU draws small art from shared pages, so different sprites share a draw call.
        if (!(info.flags & SDL_RENDERER_SOFTWARE) && SDL_strcmp(info.name, "software") != 0)
            atlas_ = std::make_unique<SpriteAtlas>(renderer_);
    }
}

SpriteArt::~SpriteArt() {
    finish_storing();
    {
        std::lock_guard<std::mutex> lock(store_mutex_);
        store_stop_ = true;
    }
    store_wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    for (ToStore& t : to_store_) SDL_FreeSurface(t.surface);
    clear();
    for (auto& sp : sprites_)
        if (sp.picture) SDL_DestroyTexture(sp.picture);
    if (dot_) SDL_DestroyTexture(dot_);
    if (white_) SDL_DestroyTexture(white_);
}

bool SpriteArt::load(const std::string& art_dir, std::string* error) {
    namespace fs = std::filesystem;
    std::string text;
    fs::path manifest = fs::path(art_dir) / "sprites.json";
    std::string why;
    if (!read_content_file(manifest.string(), kMaxDataFileBytes, text, &why)) {
        if (error) *error = manifest.string() + ": " + why;
        return false;
    }
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.contains("sprites") || !j["sprites"].is_object()) {
        if (error) *error = manifest.string() + ": expected {\"sprites\": {name: {...}}}";
        return false;
    }
    clear();
    sprites_.clear();
    ids_.clear();
    last_exact_.clear();
    for (auto& [name, e] : j["sprites"].items()) {
        if (!e.is_object() || !e.contains("file") || !e["file"].is_string()) {
            HS_WARN("%s: sprite '%s' has no file", manifest.c_str(), name.c_str());
            continue;
        }
        SpriteInfo s;
        s.name = name;
        s.file = (fs::path(art_dir) / e["file"].get<std::string>()).string();
        if (!read_content_file(s.file, kMaxArtFileBytes, s.svg, &why)) {
            HS_ERROR("art: %s (sprite '%s'): %s", s.file.c_str(), name.c_str(), why.c_str());
            continue;
        }
        if (!looks_like_svg(s.svg)) {
            HS_ERROR("art: %s (sprite '%s'): not a whole SVG drawing (no <svg> element closed at its end)",
                     s.file.c_str(), name.c_str());
            continue;
        }
        s.size = pair_of(e.value("size", nlohmann::json()), {1, 1});
        s.pivot = pair_of(e.value("pivot", nlohmann::json()), {0.5f, 0.5f});
        s.ui = name.rfind("ui_", 0) == 0;
        if (auto o = e.find("opaque"); o != e.end()) s.opaque = o->is_boolean() && o->get<bool>();
        if (auto o = e.find("exact"); o != e.end()) s.exact = o->is_boolean() && o->get<bool>();
        s.exact = s.exact || s.opaque;
        s.id = static_cast<int>(sprites_.size());
        ids_.emplace(name, s.id);
        sprites_.push_back(std::move(s));
    }
    for (SpriteInfo& s : sprites_) {
        if (auto it = ids_.find(s.name + "_pressed"); it != ids_.end()) s.pressed = it->second;
        if (auto it = ids_.find(s.name + "_disabled"); it != ids_.end()) s.disabled = it->second;
    }
    return true;
}

const SpriteInfo* SpriteArt::find(std::string_view name) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return &sprites_[static_cast<std::size_t>(it->second)];
    if (!name.empty() && missing_.find(name) == missing_.end()) {
        HS_WARN("art: no sprite named '%.*s'", static_cast<int>(name.size()), name.data());
        missing_.emplace(name);
    }
    return nullptr;
}

// The SVG keeps its own proportions when rasterised, so it is sized by the side that needs
// the most pixels; the other side then covers its need too. Exact keys hold the art at the
// whole pixel size it is drawn at (copied one to one); bucketed keys round the size up to one
// of a few per octave, for art whose size keeps changing.
SpriteArt::Key SpriteArt::key_of(const SpriteInfo& sprite, float w, float h, bool grey, bool flip_x, bool flip_y,
                                 bool exact) {
    Key k;
    float aspect = sprite.size.y > 0 ? sprite.size.x / sprite.size.y : 1.0f;
    k.by_width = h <= 0 || w / h >= aspect;
    const float side = k.by_width ? w : h;
    exact = exact || sprite.exact;
    k.bucket = exact ? std::clamp(static_cast<int>(std::lround(side)), 1, (1 << 20) - 1) : raster_bucket(side);
    // Exact art is stretched to the other side too, once, when its box has other proportions.
    if (exact) k.other = std::clamp(static_cast<int>(std::lround(k.by_width ? h : w)), 0, (1 << 19) - 1);
    k.value = (static_cast<uint64_t>(sprite.id) << 44) | (static_cast<uint64_t>(exact) << 43) |
              (static_cast<uint64_t>(k.by_width) << 42) | (static_cast<uint64_t>(grey) << 41) |
              (static_cast<uint64_t>(flip_y) << 40) | (static_cast<uint64_t>(flip_x) << 39) |
              (static_cast<uint64_t>(k.other) << 20) | static_cast<uint64_t>(k.bucket);
    return k;
}

SDL_Surface* decode_picture(const std::vector<uint8_t>& bytes, std::size_t max_bytes, int max_side,
                            std::string* error) {
    std::optional<PictureHeader> header = check_picture(bytes.data(), bytes.size(), max_bytes, max_side, error);
    if (!header) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = rw ? IMG_LoadTyped_RW(rw, 1, header->format == PictureHeader::Format::Png ? "PNG" : "JPG")
                        : nullptr;
    if (!s) {
        if (error) *error = std::string("cannot decode the picture: ") + SDL_GetError();
        return nullptr;
    }
    // The decoded size must be the one the header announced (the cap was checked on it).
    if (s->w != header->width || s->h != header->height) {
        SDL_FreeSurface(s);
        if (error) *error = "the picture's size does not match its header";
        return nullptr;
    }
    return s;
}

bool SpriteArt::add_picture(std::string_view name, const std::vector<uint8_t>& bytes, std::size_t max_bytes,
                            int max_side, std::string* error) {
    if (!can_take_picture(name, error)) return false;
    SDL_Surface* s = decode_picture(bytes, max_bytes, max_side, error);
    return s && add_surface(name, s, error);
}

bool SpriteArt::can_take_picture(std::string_view name, std::string* error) const {
    auto existing = ids_.find(name);
    if (existing == ids_.end() || sprites_[static_cast<std::size_t>(existing->second)].picture) return true;
    if (error) *error = "'" + std::string(name) + "' is a sprite of the art";
    return false;
}

bool SpriteArt::add_surface(std::string_view name, SDL_Surface* s, std::string* error) {
    if (!can_take_picture(name, error)) {
        SDL_FreeSurface(s);
        return false;
    }
    s = in_format(s, formats_.blended);
    if (!s) {
        if (error) *error = std::string("cannot convert the picture: ") + SDL_GetError();
        return false;
    }
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, s);
    const int w = s->w, h = s->h;
    SDL_FreeSurface(s);
    if (!tex) {
        if (error) *error = std::string("cannot make a texture: ") + SDL_GetError();
        return false;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);

    auto existing = ids_.find(name);
    if (existing == ids_.end()) {
        SpriteInfo info;
        info.id = static_cast<int>(sprites_.size());
        info.name = std::string(name);
        info.ui = true;
        info.pivot = {0, 0};
        sprites_.push_back(std::move(info));
        existing = ids_.emplace(std::string(name), sprites_.back().id).first;
        missing_.erase(std::string(name));
    }
    SpriteInfo& sp = sprites_[static_cast<std::size_t>(existing->second)];
    if (sp.picture) SDL_DestroyTexture(sp.picture);
    sp.picture = tex;
    sp.picture_w = w;
    sp.picture_h = h;
    sp.size = {float(w), float(h)};
    return true;
}

SpriteArt::Texture SpriteArt::texture(const SpriteInfo& sprite, float w, float h, bool grey, bool flip_x,
                                      bool flip_y) {
    if (sprite.picture) return {sprite.picture, sprite.picture_w, sprite.picture_h};
    const Key exact = key_of(sprite, w, h, grey, flip_x, flip_y, true);
    auto it = cache_.find(exact.value);
    if (it != cache_.end() && warm_up(it->first, it->second)) {
        it->second.used = frame_;
        return it->second.tex;
    }
    const Key bucketed = key_of(sprite, w, h, grey, flip_x, flip_y, false);
    if (bucketed.value != exact.value) {
        if (it = cache_.find(bucketed.value); it != cache_.end() && warm_up(it->first, it->second)) {
            it->second.used = frame_;
            return it->second.tex;
        }
    }
    if (hold_) {
        // Any rasterisation of this sprite will do for now: the largest one.
        Entry* best = nullptr;
        for (auto& [k, e] : cache_)
            if ((k >> 44) == static_cast<uint64_t>(sprite.id) && ((k >> 41) & 1) == grey && !e.cold &&
                (!best || e.tex.w > best->tex.w))
                best = &e;
        if (best) {
            best->used = frame_;
            return best->tex;
        }
    }
    // Art asked for at a new size soon after it was made at another one is changing size (a
    // pulse, a tween): it gets a bucketed size, so a few rasterisations serve every frame.
    const std::size_t id = static_cast<std::size_t>(sprite.id);
    if (id >= last_exact_.size()) last_exact_.resize(sprites_.size(), 0);
    const bool varying = last_exact_[id] != 0 && frame_ + 1 - last_exact_[id] < kSettleFrames;
    const Key& key = varying ? bucketed : exact;
    if (!varying) last_exact_[id] = frame_ + 1;
    Entry e;
    Texture t = rasterise(sprite, key.by_width ? key.bucket : 0, key.by_width ? 0 : key.bucket, grey, flip_x,
                          flip_y, key.by_width ? key.bucket : key.other, key.by_width ? key.other : key.bucket,
                          key.value, &e);
    e.tex = t;
    e.used = frame_;
    cache_.erase(key.value);  // a cold entry that could not be read back
    cache_.emplace(key.value, std::move(e));
    bytes_ += bytes_of(t);
    keep_to_budget();
    return t;
}

SpriteArt::Texture SpriteArt::rasterise(const SpriteInfo& sprite, int w, int h, bool grey, bool flip_x,
                                        bool flip_y, int fit_w, int fit_h, uint64_t key, Entry* held) {
    // The art just rasterised at this size, for a mirrored copy of it (the scrolling
    // backdrop's second tile) made from its pixels instead of from the SVG again.
    const Recent want{sprite.id, w, h, fit_w, fit_h, grey};
    SDL_Surface* s = nullptr;
    if (recent_.same(want)) {
        if (recent_.surface)
            s = SDL_DuplicateSurface(recent_.surface);
        else if (!recent_.file.empty())
            s = read_art_file(recent_.file, recent_.file_hash);
    }
    // The file the art was read from, when it was (large art's held file is copied from it).
    std::string read_from;
    uint64_t read_hash = 0;
    if (!s) {
        // The first screen's art comes from the disk when it was kept there by a launch before.
        const bool on_disk = first_screen_ && !disk_dir_.empty();
        std::string path;
        uint64_t hash = 0;
        if (on_disk) {
            const ArtFileKey file{sprite.name, sprite.svg, w, h, grey, fit_w, fit_h};
            path = (std::filesystem::path(disk_dir_) / art_file_name(file)).string();
            hash = art_file_hash(file);
            bool listed = false;
            if (ahead_) s = ahead_->take(path, hash, &listed);
            if (!listed) s = read_art_file(path, hash);
            from_disk_ += s != nullptr;
            first_files_.push_back(art_file_name(file));
            if (s) {
                read_from = path;
                read_hash = hash;
            }
            // A file kept in another format (by an older launch) is kept again in the drawn one.
            const uint32_t drawn = sprite.opaque ? formats_.opaque : formats_.blended;
            if (s && drawn && s->format->format != drawn)
                if (SDL_Surface* copy = SDL_DuplicateSurface(s)) to_store_.push_back({path, hash, copy, drawn});
        }
        if (!s) {
            ++made_;
            s = fit_surface(rasterise_svg(sprite.svg, w, h, grey, false, false), fit_w, fit_h);
            if (!s) {
                HS_WARN("art: cannot rasterise %s (sprite '%s'): %s", sprite.file.c_str(), sprite.name.c_str(),
                        SDL_GetError());
                return {};
            }
            // Kept in the format it is drawn in, so the next launch reads it ready to draw.
            if (on_disk)
                if (SDL_Surface* copy = SDL_DuplicateSurface(s))
                    to_store_.push_back(
                        {std::move(path), hash, copy, sprite.opaque ? formats_.opaque : formats_.blended});
        }
        if (recent_.surface) SDL_FreeSurface(recent_.surface);
        recent_ = want;
        // A backdrop held by rows draws its upside-down tile from the upright art: no copy; art
        // read from the disk is read again for one.
        if (!read_from.empty()) {
            recent_.file = read_from;
            recent_.file_hash = read_hash;
        } else if (!(s && by_rows_art(sprite, s->w, s->h))) {
            recent_.surface = SDL_DuplicateSurface(s);
        }
        recent_.frame = frame_;
    }
    if (!s) return {};
    if (flip_x || flip_y) mirror_surface(s, flip_x, flip_y);
    std::string rows;
    if (held && by_rows_art(sprite, s->w, s->h)) {
        // Its file of rows is the file it is held in while not drawn.
        rows = rows_file(sprite, key, &held->hash);
        held->file = rows;
    } else if (held && !disk_dir_.empty() && static_cast<std::size_t>(s->w) * s->h * 4 >= kColdBytes)
        // Large art made in a frame (the first screen's, the loading screen's when it came
        // first) is written to the disk too, as prepared art is, so it can be let go while it
        // is not drawn. Art read from the disk unmirrored is copied from its file there, off
        // the frame's path.
        if (SDL_Surface* copy = !read_from.empty() && !flip_x && !flip_y ? nullptr : SDL_DuplicateSurface(s);
            copy || !read_from.empty()) {
            held_file(sprite, key, &held->file, &held->hash);
            ToStore t{held->file, held->hash, copy};
            if (!copy) {
                t.from = read_from;
                t.from_hash = read_hash;
            }
            if (first_screen_)
                to_store_.push_back(std::move(t));  // written after the first frame, off its path
            else
                store(std::move(t));
        }
    return to_texture(s, sprite.opaque, packable(sprite), rows, held ? held->hash : 0);
}

// Sparse world art drawn at one size (the star field) keeps only its runs' pixels.
bool SpriteArt::packable(const SpriteInfo& sprite) { return sprite.exact && !sprite.opaque && !sprite.ui; }

SpriteArt::Texture SpriteArt::to_texture(SDL_Surface* s, bool opaque, bool pack, const std::string& rows,
                                         uint64_t rows_hash) {
    s = in_format(s, opaque ? formats_.opaque : formats_.blended);
    if (!s) return {};
    Texture t;
    t.w = s->w;
    t.h = s->h;
    if (opaque && formats_.opaque && !rows.empty() && bytes_of(t) >= kRowsBytes && s->format->BytesPerPixel == 4)
        if (SDL_Texture* tex = by_rows(s, rows, rows_hash)) {
            t.texture = tex;
            return t;
        }
    if (atlas_) {
        const SpriteAtlas::Piece piece = atlas_->add(s);
        if (piece.page) {
            SDL_FreeSurface(s);
            t.texture = piece.page;
            t.area = piece.area;
            return t;
        }
    }
    CellRuns r;
    // Large sparse art is drawn only where it has anything to show: the software renderer
    // reads every pixel it blends, and a GPU without one (a software WebGL) shades each.
    const bool sparse = (formats_.blended || atlas_) && !opaque && find_cell_runs(s, r);
    SDL_Surface* packed = sparse && pack && !atlas_ ? pack_cell_runs(s, r) : nullptr;
    t.texture = SDL_CreateTextureFromSurface(renderer_, packed ? packed : s);
    if (packed) SDL_FreeSurface(packed);
    if (t.texture && sparse) runs_[t.texture] = std::move(r);
    SDL_FreeSurface(s);
    if (t.texture) {
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
    }
    return t;
}

void SpriteArt::prepare(const SpriteInfo& sprite, float w, float h, bool grey, bool flip_x, bool flip_y) {
    if (sprite.picture || hold_ || w < 1 || h < 1) return;
    Key key = key_of(sprite, w, h, grey, flip_x, flip_y, true);
    if (auto it = cache_.find(key.value); it != cache_.end() && warm_up(it->first, it->second)) {
        it->second.pinned = true;
        it->second.kept = it->second.kept || keeping_;
        it->second.used = frame_;
        return;
    }
    if (keeping_) keep_.insert(key.value);
    if (!queued_.insert(key.value).second) return;
    cache_.erase(key.value);  // a cold entry that could not be read back: made again
    queue(sprite, key, w, h, grey, flip_x, flip_y);
}

void SpriteArt::prepare_tinted(const SpriteInfo& sprite, float w, float h, uint32_t rgba) {
    if (!tinting_ || sprite.picture || hold_ || rgba == kNoTint || (rgba & 0xff) == 0 || w * h < kTintMinArea)
        return;
    const Key key = key_of(sprite, w, h, false, false, false, true);
    if (auto it = cache_.find(key.value); it != cache_.end() && it->second.tex.texture) {
        auto t = tinted_.find({it->second.tex.texture, rgba});
        if (t != tinted_.end() && t->second.ready) return;
    }
    if (!tinting_queued_.insert({key.value, rgba}).second) return;
    // The art rasterised again on the worker, its tint multiplied in there: the base's pixels
    // are in a texture the worker cannot read, and this keeps the game thread to one copy.
    RasterWorker::Job job = raster_job(sprite, key, false, false, false);
    job.tint = rgba;
    worker_.push(std::move(job));
}

// A tinted copy made by the worker becomes its base's tinted texture, ready at once; dropped
// when the base is not there (or not drawn whole) any more.
void SpriteArt::take_tinted(RasterWorker::Done& d) {
    tinting_queued_.erase({d.key, d.tint});
    SDL_Surface* s = d.surface;
    d.surface = nullptr;
    auto it = cache_.find(d.key);
    const Texture* base = it != cache_.end() && !it->second.cold ? &it->second.tex : nullptr;
    if (!s || !base || !base->texture || base->w != s->w || base->h != s->h) {
        SDL_FreeSurface(s);
        return;
    }
    if (const CellRuns* r = runs(base->texture); r && r->packed) {
        SDL_FreeSurface(s);
        return;
    }
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, s->w, s->h);
    if (!tex || SDL_UpdateTexture(tex, nullptr, s->pixels, s->pitch) != 0) {
        if (tex) SDL_DestroyTexture(tex);
        SDL_FreeSurface(s);
        return;
    }
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    Tinted& t = tinted_[{base->texture, d.tint}];
    if (t.texture) SDL_DestroyTexture(t.texture);  // one being copied by the renderer meanwhile
    bytes_ -= t.bytes;
    t = {};
    t.texture = tex;
    t.rows = base->h;
    t.ready = t.prepared = true;
    t.first = t.used = frame_;
    t.bytes = bytes_of(*base);
    bytes_ += t.bytes;
}

RasterWorker::Job SpriteArt::raster_job(const SpriteInfo& sprite, const Key& key, bool grey, bool flip_x,
                                        bool flip_y) const {
    RasterWorker::Job job;
    job.key = key.value;
    job.svg = sprite.svg;
    job.w = key.by_width ? key.bucket : 0;
    job.h = key.by_width ? 0 : key.bucket;
    job.grey = grey;
    job.flip_x = flip_x;
    job.flip_y = flip_y;
    job.fit_w = key.by_width ? key.bucket : key.other;
    job.fit_h = key.by_width ? key.other : key.bucket;
    job.format = sprite.opaque ? formats_.opaque : formats_.blended;
    return job;
}

void SpriteArt::queue(const SpriteInfo& sprite, const Key& key, float w, float h, bool grey, bool flip_x,
                       bool flip_y) {
    RasterWorker::Job job = raster_job(sprite, key, grey, flip_x, flip_y);
    // A backdrop held by rows is written by rows (to_texture), not also by the worker.
    if (!disk_dir_.empty() && !by_rows_art(sprite, static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)))) {
        held_file(sprite, key.value, &job.file, &job.hash);
        job.store_bytes = kColdBytes;
    }
    worker_.push(std::move(job));
}

bool SpriteArt::finish_prepared() {
    if (done_next_ == done_.size()) {
        done_next_ = 0;
        worker_.take(done_);
    }
    const std::size_t first = done_next_;
    std::size_t pixels = 0;
    while (done_next_ < done_.size()) {
        RasterWorker::Done& d = done_[done_next_];
        const std::size_t size = d.surface ? static_cast<std::size_t>(d.surface->w) * d.surface->h : 0;
        if (done_next_ > first && pixels + size > kMadePixelsPerFrame) break;  // the rest next frame
        ++done_next_;
        pixels += size;
        if (d.tint != kNoTint) {
            take_tinted(d);
            continue;
        }
        queued_.erase(d.key);
        // Art made ahead by warm() is cached as art drawn is, not pinned to the scene.
        const bool warmed = warming_ && d.key == warming_key_;
        if (warmed) warming_ = false;
        ++made_;
        if (!d.surface) continue;
        const std::size_t id = static_cast<std::size_t>(d.key >> 44);
        // Large art was written to the disk by the worker too, so it can be let go while it is
        // not drawn.
        std::string file;
        uint64_t hash = 0;
        if (d.written && id < sprites_.size()) {
            held_file(sprites_[id], d.key, &file, &hash);
            std::lock_guard<std::mutex> lock(store_mutex_);
            written_.insert(file);
        }
        uint64_t rows_hash = 0;
        const std::string rows = id < sprites_.size() ? rows_file(sprites_[id], d.key, &rows_hash) : std::string();
        Texture t = id < sprites_.size()
                        ? to_texture(d.surface, sprites_[id].opaque, packable(sprites_[id]), rows, rows_hash)
                        : to_texture(d.surface, false, false);
        if (t.texture && rows_.count(t.texture)) {
            file = rows;  // held by rows: its file of rows is where it is held while not drawn
            hash = rows_hash;
        }
        auto [it, added] = cache_.emplace(d.key, entry(t, !warmed));
        if (!added && t.texture) {
            release(t);  // made meanwhile in a frame that needed it
        } else {
            bytes_ += bytes_of(t);
        }
        it->second.pinned = it->second.pinned || !warmed;
        it->second.kept = it->second.kept || keep_.erase(d.key) > 0;
        if (added) {
            it->second.file = std::move(file);
            it->second.hash = hash;
        }
    }
    // Art of the scene before, no longer drawn, makes room for the scene being prepared.
    if (done_next_ > first) keep_to_budget();
    return done_next_ < done_.size() || worker_.pending() > 0;
}

void SpriteArt::unpin_all() {
    for (auto& [k, e] : cache_) e.pinned = false;
    // The last scene's tinted copies go at once, not a second later on top of the next
    // scene's art; whatever is still drawn has its copy made again in a few frames.
    for (auto& [k, t] : tinted_) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        bytes_ -= t.bytes;
    }
    tinted_.clear();
}

void SpriteArt::make_plain_textures() {
    // A dot whose alpha falls off smoothly from the centre, drawn at any size.
    const int n = 64;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, formats_.blended ? formats_.blended : Uint32{SDL_PIXELFORMAT_RGBA32});
    if (s) {
        for (int y = 0; y < n; ++y) {
            Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < n; ++x) {
                float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                float d = std::sqrt(dx * dx + dy * dy);
                float a = std::clamp(1.0f - d, 0.0f, 1.0f);
                a = std::min(1.0f, a * 2.2f) * std::min(1.0f, a * 1.4f + 0.2f);
                row[x] = SDL_MapRGBA(s->format, 255, 255, 255, static_cast<Uint8>(a * 255));
            }
        }
        dot_ = SDL_CreateTextureFromSurface(renderer_, s);
        SDL_FreeSurface(s);
    }
    s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, formats_.blended ? formats_.blended : Uint32{SDL_PIXELFORMAT_RGBA32});
    if (s) {
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
        white_ = SDL_CreateTextureFromSurface(renderer_, s);
        SDL_FreeSurface(s);
    }
    for (SDL_Texture* t : {dot_, white_}) {
        if (!t) continue;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
}

void SpriteArt::release(const Texture& t) {
    if (!t.texture) return;
    for (auto it = tinted_.lower_bound({t.texture, 0}); it != tinted_.end() && it->first.first == t.texture;) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        bytes_ -= it->second.bytes;
        it = tinted_.erase(it);
    }
    runs_.erase(t.texture);
    rows_.erase(t.texture);
    if (atlas_ && atlas_->remove(t.texture, t.area)) return;
    SDL_DestroyTexture(t.texture);
}

std::size_t SpriteArt::tinted_count() const {
    std::size_t n = 0;
    for (const auto& [k, t] : tinted_) n += t.ready;
    return n;
}

SDL_Texture* SpriteArt::tinted(const Texture& base, uint32_t rgba) {
    if (!tinting_ || !base.texture || hold_) return nullptr;
    if (const CellRuns* r = runs(base.texture); r && r->packed) return nullptr;  // not the whole art
    auto [it, added] = tinted_.try_emplace({base.texture, rgba});
    Tinted& t = it->second;
    t.used = frame_;
    if (added) t.first = frame_;
    if (t.ready) {
        t.drawn = true;
        return t.texture;
    }
    // A few frames late, so it stays out of a scene's first frames and their art; one copy
    // at a time and a band of rows a frame, so a large one never stalls a frame.
    if (t.failed || frame_ < t.first + kTintSettleFrames || tinted_made_frame_ == frame_ + 1) return nullptr;
    tinted_made_frame_ = frame_ + 1;
    if (!t.texture) {
        t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, base.w, base.h);
        if (!t.texture) {
            t.failed = true;
            return nullptr;
        }
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
        t.bytes = bytes_of(base);
        bytes_ += t.bytes;
    }
    const int rows = std::min(base.h - t.rows, std::max(1, kTintPixelsPerFrame / std::max(1, base.w)));
    show_rows(base.texture, t.rows, t.rows + rows);
    if (!copy_tinted(base, rgba, t.texture, t.rows, rows)) {
        t.failed = true;
        return nullptr;
    }
    t.rows += rows;
    t.ready = t.rows >= base.h;
    return t.ready ? t.texture : nullptr;
}

// Copies rows [y, y + rows) of base, tinted, into out with blending off: the renderer's own
// modulation (the same arithmetic it does when blending tinted art) lands in the pixels.
bool SpriteArt::copy_tinted(const Texture& base, uint32_t rgba, SDL_Texture* out, int y, int rows) {
    SDL_Texture* before = SDL_GetRenderTarget(renderer_);
    bool ok = SDL_SetRenderTarget(renderer_, out) == 0;
    if (ok) {
        SDL_SetTextureColorMod(base.texture, static_cast<Uint8>(rgba >> 24), static_cast<Uint8>(rgba >> 16),
                               static_cast<Uint8>(rgba >> 8));
        SDL_SetTextureAlphaMod(base.texture, static_cast<Uint8>(rgba));
        SDL_SetTextureBlendMode(base.texture, SDL_BLENDMODE_NONE);
        const SDL_Rect band{0, y, base.w, rows};
        ok = SDL_RenderCopy(renderer_, base.texture, &band, &band) == 0;
        SDL_SetTextureBlendMode(base.texture, SDL_BLENDMODE_BLEND);
    }
    SDL_SetRenderTarget(renderer_, before);
    return ok;
}

void SpriteArt::store_first_screen() {
    if (!first_screen_) return;
    first_screen_ = false;
    if (!disk_dir_.empty())
        HS_INFO("art: first screen's art %zu read from the disk, %zu to keep there", from_disk_, to_store_.size());
    for (ToStore& t : to_store_) store(std::move(t));
    to_store_.clear();
    ahead_.reset();
    if (!disk_dir_.empty() && !write_first_screen_list(disk_dir_, first_files_))
        HS_WARN("art: cannot write the list of the first screen's art in %s", disk_dir_.c_str());
    first_files_ = {};
}

void SpriteArt::store(ToStore t) {
    {
        std::lock_guard<std::mutex> lock(store_mutex_);
        store_queue_.push_back(std::move(t));
        ++storing_;
    }
    if (!writer_.joinable()) writer_ = std::thread([this] { write_files(); });
    store_wake_.notify_all();
}

void SpriteArt::write_files() {
    std::unique_lock<std::mutex> lock(store_mutex_);
    for (;;) {
        store_wake_.wait(lock, [this] { return store_stop_ || !store_queue_.empty(); });
        if (store_queue_.empty()) return;
        ToStore t = std::move(store_queue_.front());
        store_queue_.pop_front();
        lock.unlock();
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(t.path).parent_path(), ec);
        if (!t.surface && !t.from.empty()) t.surface = read_art_file(t.from, t.from_hash);
        t.surface = in_format(t.surface, t.format);
        const bool ok = !ec && write_art_file(t.path, t.hash, t.surface);
        if (!ok) HS_WARN("art: cannot write %s", t.path.c_str());
        SDL_FreeSurface(t.surface);
        lock.lock();
        if (ok) written_.insert(t.path);
        --storing_;
        store_wake_.notify_all();
    }
}

void SpriteArt::finish_storing() {
    std::unique_lock<std::mutex> lock(store_mutex_);
    store_wake_.wait(lock, [this] { return storing_ == 0; });
}

void SpriteArt::set_read_ahead(std::unique_ptr<ArtReadAhead> ahead) { ahead_ = std::move(ahead); }

void SpriteArt::set_disk_cache(std::string dir) {
    disk_dir_ = std::move(dir);
    if (disk_dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(disk_dir_) / "held", ec);
}

// Where prepared art is held while it is not drawn, and its file's key.
void SpriteArt::held_file(const SpriteInfo& sprite, uint64_t key, std::string* file, uint64_t* hash) const {
    const ArtFileKey k{sprite.name, sprite.svg, static_cast<int>(key & 0xffffffffu), static_cast<int>(key >> 32),
                       false, 0, 0};
    *file = (std::filesystem::path(disk_dir_) / "held" / art_file_name(k)).string();
    *hash = art_file_hash(k);
}

// Lets a large prepared texture go when its file is written; false when it stays.
bool SpriteArt::go_cold(Entry& e) {
    if (e.cold || e.file.empty() || !e.tex.texture) return false;
    {
        std::lock_guard<std::mutex> lock(store_mutex_);
        if (written_.find(e.file) == written_.end()) return false;
    }
    bytes_ -= held_bytes(e);
    release(e.tex);
    e.tex.texture = nullptr;
    e.cold = true;
    return true;
}

// The texture of a cold entry read back from its file; false (the entry to be made again)
// when the file is gone or damaged. True at once for an entry that is not cold.
bool SpriteArt::warm_up(uint64_t key, Entry& e) {
    if (!e.cold) return true;
    SDL_Surface* s = e.file.empty() ? nullptr : read_art_file(e.file, e.hash);
    if (!s) {
        if (!e.file.empty()) HS_WARN("art: %s could not be read back; the art is made again", e.file.c_str());
        e.file.clear();  // once: the entry is made again
        return false;
    }
    ++from_disk_;
    const std::size_t id = static_cast<std::size_t>(key >> 44);
    e.tex = id < sprites_.size()
                ? to_texture(s, sprites_[id].opaque, packable(sprites_[id]), rows_file(sprites_[id], key), e.hash)
                : to_texture(s, false, false);
    if (!e.tex.texture) return false;
    e.cold = false;
    bytes_ += held_bytes(e);
    return true;
}

std::size_t SpriteArt::cold_count() const {
    std::size_t n = 0;
    for (const auto& [k, e] : cache_) n += e.cold;
    return n;
}

void SpriteArt::set_hold(bool hold) {
    if (hold_ && !hold) clear();
    hold_ = hold;
}

bool SpriteArt::warm(float px_per_unit) {
    constexpr float kMaxArea = 250000;  // pixels; larger art (backgrounds, panels) costs too much
    if (hold_) return true;
    // One sprite at a time, rasterised on the worker (an SVG of this size took up to 15 ms of
    // the game thread); its texture is made once it is done.
    if (warming_) {
        finish_prepared();
        if (warming_) return true;
    }
    while (warm_next_ < sprites_.size()) {
        const SpriteInfo& s = sprites_[warm_next_++];
        float w = s.ui ? s.size.x : s.size.x * px_per_unit, h = s.ui ? s.size.y : s.size.y * px_per_unit;
        if (w * h > kMaxArea || w < 1 || h < 1 || s.picture) continue;
        const Key key = key_of(s, w, h, false, false, false, true);
        if (cache_.count(key.value) || !queued_.insert(key.value).second) continue;
        warming_ = true;
        warming_key_ = key.value;
        queue(s, key, w, h, false, false, false);
        return true;
    }
    return false;
}

// Past the budget, what has gone unused longest (and is not prepared for the scene) goes
// first; what was drawn in the last half second stays, so the art in use is never made twice.
void SpriteArt::keep_to_budget() {
    constexpr uint64_t kInUse = 30;
    while (bytes_ > kBudgetBytes) {
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (!it->second.pinned && !it->second.kept && !it->second.cold && frame_ - it->second.used > kInUse &&
                (oldest == cache_.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == cache_.end()) return;
        bytes_ -= held_bytes(oldest->second);
        release(oldest->second.tex);
        cache_.erase(oldest);
    }
}

void SpriteArt::end_frame() {
    ++frame_;
    end_rows();
    if ((recent_.surface || !recent_.file.empty()) && frame_ - recent_.frame > 2) {
        SDL_FreeSurface(recent_.surface);
        recent_ = {};
    }
    if (frame_ % 60 != 0) return;
    // A tinted copy not drawn for a second goes (scrolled away, or its tint changed).
    for (auto it = tinted_.begin(); it != tinted_.end();) {
        // One made ahead for the scene stays until it has been drawn (the loading screen
        // may show for longer than that).
        if (frame_ - it->second.used > 60 && (it->second.drawn || !it->second.prepared)) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            bytes_ -= it->second.bytes;
            it = tinted_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (!it->second.pinned && !it->second.kept && frame_ - it->second.used > kKeepFrames) {
            bytes_ -= held_bytes(it->second);
            release(it->second.tex);
            it = cache_.erase(it);
        } else {
            if ((it->second.pinned || it->second.kept) && frame_ - it->second.used > kColdFrames)
                go_cold(it->second);
            ++it;
        }
    }
}

// The file of an opaque backdrop's own pixels, read back a band of rows at a time; empty when
// the art is not held by rows.
std::string SpriteArt::rows_file(const SpriteInfo& sprite, uint64_t key, uint64_t* hash) const {
    if (disk_dir_.empty() || !formats_.opaque || !sprite.opaque || sprite.ui) return {};
    std::string file;
    uint64_t h = 0;
    held_file(sprite, key, &file, &h);
    if (hash) *hash = h;
    return file + ".rows";
}

bool SpriteArt::by_rows_art(const SpriteInfo& sprite, int w, int h) const {
    return formats_.opaque && !disk_dir_.empty() && sprite.opaque && !sprite.ui &&
           static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4 >= kRowsBytes;
}

// A streaming texture (its pixels reachable, for giving rows back and reading them in again)
// with s's pixels, s written to the rows' file; null when it cannot be made (s kept).
SDL_Texture* SpriteArt::by_rows(SDL_Surface* s, const std::string& file, uint64_t hash) {
    SDL_Texture* tex = SDL_CreateTexture(renderer_, s->format->format, SDL_TEXTUREACCESS_STREAMING, s->w, s->h);
    void* pixels = nullptr;
    int pitch = 0;
    if (!tex || SDL_UpdateTexture(tex, nullptr, s->pixels, s->pitch) != 0 ||
        SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
        if (tex) SDL_DestroyTexture(tex);
        return nullptr;
    }
    SDL_UnlockTexture(tex);  // the software renderer's pixels stay where they are
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    rows_[tex] = std::make_unique<ArtRows>(static_cast<unsigned char*>(pixels), pitch, s->w * 4, s->h, file);
    bool written;
    {
        std::lock_guard<std::mutex> lock(store_mutex_);
        written = written_.find(file) != written_.end();
    }
    if (written)
        SDL_FreeSurface(s);
    else if (first_screen_)
        to_store_.push_back({file, hash, s});  // written after the first frame, off its path
    else
        store({file, hash, s});  // the writer frees it
    return tex;
}

void SpriteArt::show_rows(SDL_Texture* texture, int y0, int y1) {
    if (rows_.empty()) return;
    if (auto it = rows_.find(texture); it != rows_.end()) it->second->show(y0, y1);
}

bool SpriteArt::rows_held(SDL_Texture* texture, int* first, int* last) const {
    auto it = rows_.find(texture);
    if (it == rows_.end() || !it->second->started()) return false;
    *first = it->second->first();
    *last = it->second->last();
    return true;
}

// Rows far from view are let go; art whose file is written starts being held by rows; art
// whose rows could not be read back is dropped, to be made again when next drawn.
void SpriteArt::end_rows() {
    if (rows_.empty()) return;
    std::vector<SDL_Texture*> failed;
    for (auto& [tex, rows] : rows_) {
        rows->end_frame();
        if (rows->failed()) {
            failed.push_back(tex);
        } else if (!rows->started()) {
            std::lock_guard<std::mutex> lock(store_mutex_);
            if (written_.find(rows->path()) != written_.end()) rows->start();
        }
    }
    for (SDL_Texture* tex : failed) {
        HS_WARN("art: rows of a backdrop could not be read back; it is made again");
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->second.tex.texture == tex) {
                bytes_ -= held_bytes(it->second);
                release(it->second.tex);
                cache_.erase(it);
                break;
            }
        rows_.erase(tex);
    }
}

void SpriteArt::clear() {
    warm_next_ = 0;
    std::fill(last_exact_.begin(), last_exact_.end(), 0);
    if (recent_.surface) SDL_FreeSurface(recent_.surface);
    recent_ = {};
    worker_.cancel();
    warming_ = false;
    for (; done_next_ < done_.size(); ++done_next_) SDL_FreeSurface(done_[done_next_].surface);
    queued_.clear();
    tinting_queued_.clear();
    keep_.clear();
    for (auto& [k, e] : cache_)
        if (e.tex.texture && !(atlas_ && atlas_->holds(e.tex.texture))) SDL_DestroyTexture(e.tex.texture);
    cache_.clear();
    if (atlas_) atlas_ = std::make_unique<SpriteAtlas>(renderer_);
    runs_.clear();
    rows_.clear();
    for (auto& [k, t] : tinted_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    tinted_.clear();
    bytes_ = 0;
}

}  // namespace hs::sdl

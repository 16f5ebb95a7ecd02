/*
 * Finds and checks the font files, and keeps laid-out texts as textures from frame to frame.
 * TextCache::get() looks a text up by hash and then by its full settings; on a miss it opens the
 * font through font(), renders and stores the result, within a budget for each frame. end_frame()
 * must run once a frame: it advances frame_, from which the ages of texts and fonts are measured,
 * refills the budget and releases what is no longer used. young_ points into entries_, so an entry
 * must leave both together.
 */
#include "backends/sdl/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <filesystem>

#include "platform/content_file.h"
#include "platform/log.h"
#include "platform/outside_text.h"

namespace hs::sdl {

namespace {

constexpr uint64_t kKeepFrames = 180;  // a texture unused this long is released
// Not a hard limit: from this count on, the sweep in end_frame() runs each frame with a much
// shorter age, but texts in current use stay.
constexpr std::size_t kMaxEntries = 600;
// A text drawn only in the frame it was made, and not in the next few, was passing (a count
// going up): it is released then.
constexpr uint64_t kPassingFrames = 4;
// Fonts at sizes unused this long are closed (a label that grows in a tween opens many).
constexpr uint64_t kFontKeepFrames = 600;
// Counts sizes of both faces together, and may be exceeded while all of them are in use.
constexpr std::size_t kMaxFonts = 4;

// Different texts may get the same key, so lookups still compare the text and each setting.
uint64_t text_key(std::string_view text, int px, int wrap, int align, bool latin) {
    uint64_t h = std::hash<std::string_view>{}(text) ^ (latin ? 0x5851F42D4C957F2Dull : 0);
    h ^= (static_cast<uint64_t>(px) << 1) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<uint64_t>(wrap) << 17) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<uint64_t>(align) * 0x165667B19E3779F9ull;
    return h;
}

#ifndef __EMSCRIPTEN__
// Whether a matched font draws Chinese (the game's labels are Chinese).
bool covers_cjk(FcPattern* font) {
    // The set belongs to the pattern, so it is not freed here.
    FcCharSet* set = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &set) != FcResultMatch || !set) return false;
    return FcCharSetHasChar(set, 0x4E2D) && FcCharSetHasChar(set, 0x6E38);  // 中 游
}
#endif

}  // namespace

// Decodes UTF-8 by hand and stops at the first match. The bytes E4 B8 AD give 4, then 0x138, then
// 0x4E2D. A stray continuation byte counts as one unit of value 0 and is skipped, and a sequence
// cut off by the end of the text is read only as far as it goes.
bool has_cjk(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t cp = n == 4 ? c & 0x07 : n == 3 ? c & 0x0F : n == 2 ? c & 0x1F : 0;
        for (int k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        // CJK punctuation and kana, the unified ideographs and their extensions, the
        // compatibility ideographs and the full-width forms (，！：).
        if ((cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
            (cp >= 0xFF00 && cp <= 0xFFEF) || cp >= 0x20000)
            return true;
    }
    return false;
}

namespace {

// The file `var` names: true when it is set, with `found` empty and `error` saying so when it
// names no file.
bool font_from_environment(const char* var, const char* install, std::string& found, std::string* error) {
    const char* env = std::getenv(var);
    // A variable set to nothing counts as not set, so the usual search goes on.
    if (!env || !*env) return false;
    std::error_code ec;
    if (std::filesystem::is_regular_file(env, ec))
        found = env;
    else if (error)
        *error = std::string(var) + " names '" + env + "', which is not a file; " + install;
    // True even when the file is missing: the caller then stops with the error instead of quietly
    // using another font.
    return true;
}

#ifdef __EMSCRIPTEN__
// The browser build packs its fonts with the content.
std::string packed_font(const char* path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : "";
}
#else
// Fontconfig's best match for a family (and style or language), if `accept` takes it: fontconfig
// answers with its nearest font whatever is installed.
std::string fontconfig_file(const char* family, const char* style, const char* lang, bool (*accept)(FcPattern*)) {
    std::string found;
    if (!FcInit()) return found;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (style) FcPatternAddString(pat, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
    if (lang) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    // Fontconfig needs both substitutions, the configuration's rules and then the defaults, before
    // a pattern is matched.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcChar8* file = nullptr;
    // The file name belongs to the match, so it is copied before the match is destroyed.
    if (match && accept(match) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        found = reinterpret_cast<const char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
    return found;
}

// Only Quicksand itself will do for English.
bool is_quicksand(FcPattern* font) {
    // Only the first family name is compared, and exactly, so a substitute offered by fontconfig
    // is turned down.
    FcChar8* family = nullptr;
    return FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family &&
           std::string_view(reinterpret_cast<const char*>(family)) == "Quicksand";
}
#endif

}  // namespace

std::string find_latin_font_file(std::string* error) {
    const char* install =
        "install the package fonts-quicksand (apt-get install fonts-quicksand), or set HENSTORM_LATIN_FONT "
        "to a TrueType font file";
    std::string found;
    if (font_from_environment("HENSTORM_LATIN_FONT", install, found, error)) return found;
#ifdef __EMSCRIPTEN__
#ifdef HENSTORM_WEB_LATIN_FONT_PATH
    found = packed_font(HENSTORM_WEB_LATIN_FONT_PATH);
#endif
#else
    found = fontconfig_file("Quicksand", "Bold", nullptr, is_quicksand);
#endif
    if (found.empty() && error) *error = std::string("the English font Quicksand was not found; ") + install;
    return found;
}

std::string find_font_file(std::string* error) {
    const char* install =
        "install the package fonts-wqy-microhei (apt-get install fonts-wqy-microhei), "
        "or set HENSTORM_FONT to a TrueType font file with Chinese glyphs";
    std::string found;
    if (font_from_environment("HENSTORM_FONT", install, found, error)) return found;
#ifdef __EMSCRIPTEN__
    found = packed_font(HENSTORM_WEB_FONT_PATH);
#else
    found = fontconfig_file("WenQuanYi Micro Hei", nullptr, "zh-cn", covers_cjk);
#endif
    if (found.empty() && error) *error = std::string("no font with Chinese glyphs was found; ") + install;
    return found;
}

// Goes from cheap to costly: the file's limits, then opening it, then its glyphs, then a real
// rendering. The first failure is the one reported.
bool check_font_file(const std::string& file, std::string* error) {
    const char* install = "install fonts-wqy-microhei, or set HENSTORM_FONT to a TrueType font with Chinese glyphs";
    auto fail = [&](const std::string& why) {
        if (error) *error = "font " + file + ": " + why + "; " + install;
        return false;
    };
    std::string why;
    if (!content_file_fits(file, kMaxFontFileBytes, &why)) return fail(why);
    TTF_Font* f = TTF_OpenFont(file.c_str(), 24);
    if (!f) return fail(std::string("not a font the game can read (") + TTF_GetError() + ")");
    // The glyphs must be there and draw: a truncated file may still open.
    bool ok = TTF_GlyphIsProvided32(f, 0x4E2D) && TTF_GlyphIsProvided32(f, 0x6E38);  // 中 游
    SDL_Surface* probe = ok ? TTF_RenderUTF8_Blended(f, "中游 Level 1", SDL_Color{255, 255, 255, 255}) : nullptr;
    const bool drawn = probe && probe->w > 0 && probe->h > 0;
    if (probe) SDL_FreeSurface(probe);
    TTF_CloseFont(f);
    // Comes before the drawing check, because without the glyphs no probe is rendered and that
    // check would fail too, with a less useful reason.
    if (!ok) return fail("it has no Chinese glyphs");
    if (!drawn) return fail(std::string("its glyphs cannot be drawn (") + TTF_GetError() + ")");
    return true;
}

TextCache::TextCache(SDL_Renderer* renderer, std::string font_file, std::string latin_file)
    : renderer_(renderer), file_(std::move(font_file)), latin_file_(std::move(latin_file)) {}

TextCache::~TextCache() {
    clear();
    for (auto& [px, f] : fonts_)
        if (f.font) TTF_CloseFont(f.font);
}

// Fonts are opened on first use, one for each size and face. Both faces share one map: 24 px is
// slot 24 for the CJK face and -24 for the Latin one. A font that fails to open is stored as null,
// so the file is not tried, nor the error logged, on each call.
TTF_Font* TextCache::font(int px, bool latin) {
    const int slot = latin ? -px : px;
    auto it = fonts_.find(slot);
    if (it != fonts_.end()) {
        it->second.used = frame_;
        return it->second.font;
    }
    const std::string& file = latin ? latin_file_ : file_;
    TTF_Font* f = TTF_OpenFont(file.c_str(), px);
    if (!f)
        HS_ERROR("font %s at %d px: %s", file.c_str(), px, TTF_GetError());
    else
        TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    fonts_.emplace(slot, Font{f, frame_});
    return f;
}

// Says whether get() would find the text without laying it out. An empty text or size counts as
// present, as there is nothing to make. It leaves the entry's age alone, so asking does not keep a
// text alive. The size limit and the key must stay the same as in get().
bool TextCache::has(std::string_view text, int px, int wrap_px, int align) const {
    if (text.empty() || px <= 0) return true;
    px = std::min(px, 512);
    const bool latin = in_latin(text);
    auto range = entries_.equal_range(text_key(text, px, wrap_px, align, latin));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.px == px && it->second.wrap == wrap_px && it->second.align == align &&
            it->second.latin == latin && it->second.text == text)
            return true;
    return false;
}

// Returns the cached texture or makes it. An empty result can also mean that this frame's budget
// is spent; nothing is stored then, so the caller simply asks again in a later frame.
TextCache::Rendered TextCache::get(std::string_view text, int px, int wrap_px, int align) {
    if (text.empty() || px <= 0) return {};
    px = std::min(px, 512);
    bool latin = in_latin(text);
    uint64_t key = text_key(text, px, wrap_px, align, latin);
    auto range = entries_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        Entry& e = it->second;
        if (e.px == px && e.wrap == wrap_px && e.align == align && e.latin == latin && e.text == text) {
            e.used = frame_;
            return e.r;
        }
    }
    // New layouts share a budget a frame; what is over it is laid out in the next frames.
    if (laid_out_ >= kFrameLayoutBytes) return {};
    TTF_Font* f = font(px, latin);
    if (!f && latin) {
        // The Latin face cannot be opened: English is drawn in the CJK font from now on.
        HS_WARN("the English font %s cannot be used; English is drawn in %s", latin_file_.c_str(), file_.c_str());
        latin_file_.clear();
        latin_ = false;
        // Starts over because the face is part of the key and of the entry.
        return get(text, px, wrap_px, align);
    }
    if (!f) return {};
    // Alignment is a state of the font, which texts of other alignments share, so it is set before
    // each rendering.
    TTF_SetFontWrappedAlign(f, align == 0   ? TTF_WRAPPED_ALIGN_LEFT
                               : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                            : TTF_WRAPPED_ALIGN_CENTER);
    std::string s(text);
    // The game's texts are a line or two; anything far longer is cut before it is laid out.
    const std::string shown = s.size() > kMaxLayoutBytes || std::count(s.begin(), s.end(), '\n') >= kMaxLayoutLines
                                  ? bounded_text(s, kMaxLayoutBytes / 3, kMaxLayoutLines)
                                  : s;
    // Counts the bytes really laid out, after any cut.
    laid_out_ += shown.size();
    ++made_;
    // The colour is no part of the key: white pixels let one texture serve any colour through
    // SDL's colour modulation. A wrap width of 0 breaks only at newlines.
    SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, shown.c_str(), SDL_Color{255, 255, 255, 255},
                                                       static_cast<Uint32>(std::max(wrap_px, 0)));
    Entry e;
    if (surf) {
        e.r.texture = SDL_CreateTextureFromSurface(renderer_, surf);
        e.r.w = surf->w;
        e.r.h = surf->h;
        SDL_FreeSurface(surf);
        if (e.r.texture) {
            SDL_SetTextureBlendMode(e.r.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(e.r.texture, SDL_ScaleModeLinear);
        }
    }
    // The full text is stored, not the cut one, or a long text would never match its entry and
    // would be laid out again each time. An entry is stored even when rendering failed, so a
    // failure is not repeated on each call either.
    e.text = std::move(s);
    e.px = px;
    e.wrap = wrap_px;
    e.align = align;
    e.latin = latin;
    e.made = e.used = frame_;
    Rendered r = e.r;
    auto it = entries_.emplace(key, std::move(e));
    // Pointers to elements of an unordered_multimap survive rehashing, so this one holds until the
    // entry itself is erased.
    young_.emplace_back(key, &it->second);
    return r;
}

// Lays a text out before it is needed and marks it, so that it is not dropped as passing or for
// ordinary disuse.
void TextCache::prepare(std::string_view text, int px, int wrap_px, int align) {
    if (get(text, px, wrap_px, align).texture && !young_.empty()) {
        Entry* e = young_.back().second;
        // get() may have found an older entry, and then the newest one belongs to another text;
        // hence both checks.
        if (e->text == text && e->made == frame_) e->ahead = true;
    }
}

void TextCache::unpin_all() {
    // Use times are not renewed, so a text long unused can go at the next sweep.
    for (auto& [k, e] : entries_) e.ahead = false;
}

// Does not touch young_: the caller must see that no pointer to the entry remains there.
void TextCache::release(std::unordered_multimap<uint64_t, Entry>::iterator it) {
    if (it->second.r.texture) SDL_DestroyTexture(it->second.r.texture);
    entries_.erase(it);
}

// Judges each new text once. One made in frame 10 is kept in young_ through frame 14; in frame 15
// it is released if it was never asked for again and is not marked ahead. Otherwise it only leaves
// young_ and ages like the rest. Those still waiting are moved to the front of the vector, in
// order.
void TextCache::drop_passing_texts() {
    std::size_t kept = 0;
    for (const auto& [key, entry] : young_) {
        if (frame_ - entry->made <= kPassingFrames) {
            young_[kept++] = {key, entry};
            continue;
        }
        if (entry->used != entry->made || entry->ahead) continue;  // drawn again since, or ahead
        auto range = entries_.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            if (&it->second == entry) {
                release(it);
                break;
            }
    }
    young_.resize(kept);
}

// Sizes unused for a while are closed, and beyond a few open sizes the least used go.
void TextCache::close_unused_fonts() {
    for (auto it = fonts_.begin(); it != fonts_.end();) {
        // get() asks for a font only when it lays a text out, so this is the time since the last
        // layout, not the last draw. Finished textures do not need their font.
        if (frame_ - it->second.used > kFontKeepFrames) {
            if (it->second.font) TTF_CloseFont(it->second.font);
            it = fonts_.erase(it);
        } else {
            ++it;
        }
    }
    while (fonts_.size() > kMaxFonts) {
        auto oldest = fonts_.begin();
        for (auto it = fonts_.begin(); it != fonts_.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        // frame_ has already moved on, so a font used in the frame just ended has age 1. If the
        // least used is that recent, so are the others.
        if (frame_ - oldest->second.used < 2) break;  // all in use right now
        if (oldest->second.font) TTF_CloseFont(oldest->second.font);
        fonts_.erase(oldest);
    }
}

void TextCache::end_frame() {
    // Comes first, so that the ages below count from the new frame.
    ++frame_;
    laid_out_ = 0;
    if (!young_.empty()) drop_passing_texts();
    // A full sweep is made every 30 frames, or at once when the cache is full. A text last used in
    // frame 100 passes the age limit at 281 and goes at 300.
    if (frame_ % 30 != 0 && entries_.size() < kMaxEntries) return;
    close_unused_fonts();
    uint64_t keep = entries_.size() >= kMaxEntries ? 2 : kKeepFrames;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // With a full cache, texts marked ahead lose their protection and go by age like the
        // others.
        if (frame_ - it->second.used > keep && (!it->second.ahead || keep != kKeepFrames)) {
            // Must come before the erase, or drop_passing_texts() would later follow a pointer to
            // an entry that is gone.
            std::erase_if(young_, [&](const auto& y) { return y.second == &it->second; });
            if (it->second.r.texture) SDL_DestroyTexture(it->second.r.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// Drops the textures only; open fonts, the frame count and the budget already spent stay as they
// are.
void TextCache::clear() {
    for (auto& [k, e] : entries_)
        if (e.r.texture) SDL_DestroyTexture(e.r.texture);
    entries_.clear();
    young_.clear();
}

}  // namespace hs::sdl

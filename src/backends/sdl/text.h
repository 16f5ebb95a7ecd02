// Text on the desktop: a CJK-capable font (WenQuanYi Micro Hei from fonts-wqy-microhei, found
// through fontconfig, or the file named by HENSTORM_FONT) and, for English, a rounded Latin face
// (Quicksand Bold from fonts-quicksand, or HENSTORM_LATIN_FONT), opened per pixel size, and
// rendered lines kept as white textures that draw in any colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace hs::sdl {

// The font file to use, or "" with `error` saying what to install.
std::string find_font_file(std::string* error);
// Whether the file is a font the game can write its labels in (within the size limit, readable by
// the font system, with Chinese glyphs); false with `error` naming the file. Needs TTF_Init.
bool check_font_file(const std::string& file, std::string* error);

// The Latin font file for English texts, or "" with `error` saying what to install (then English
// is drawn in the CJK font).
std::string find_latin_font_file(std::string* error);
// Whether a UTF-8 text holds a character the Latin font lacks (Chinese, CJK punctuation).
bool has_cjk(std::string_view text);

class TextCache {
public:
    // A laid-out text: its texture (white on transparent) and size in pixels.
    struct Rendered {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };

    // `latin_file`: the face for English texts; empty or unreadable, the CJK font draws them too.
    TextCache(SDL_Renderer* renderer, std::string font_file, std::string latin_file = {});
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // A text longer than this, or of more lines, is laid out cut (with an ellipsis).
    static constexpr std::size_t kMaxLayoutBytes = 1024;
    static constexpr long kMaxLayoutLines = 16;
    // Bytes of new text laid out a frame; a text beyond it gives no texture until a later frame.
    static constexpr std::size_t kFrameLayoutBytes = 32 << 10;

    // The text at a pixel size, wrapped to wrap_px (0: only at line breaks), its lines
    // aligned 0 left, 1 centre, 2 right. Empty text gives no texture.
    Rendered get(std::string_view text, int px, int wrap_px, int align);
    // English on: a text without CJK characters is drawn in the Latin face. Off (Chinese), every
    // text is drawn in the CJK font, digits and names too, as they always were.
    void set_latin(bool on) { latin_ = on && !latin_file_.empty(); }
    bool latin() const { return latin_; }
    // get() ahead of need (a scene being loaded): the text is kept, however long unused, until
    // unpin_all() (the next scene is being prepared).
    void prepare(std::string_view text, int px, int wrap_px, int align);
    void unpin_all();
    // Whether get() would answer from the cache, with the font at that size open.
    bool has(std::string_view text, int px, int wrap_px, int align) const;
    // Ends a frame: textures unused for a while are released, so a counting label that
    // shows a new number every frame does not pile up textures.
    void end_frame();
    // Drops every texture (the renderer was reset, the window changed size).
    void clear();
    std::size_t size() const { return entries_.size(); }
    // Font sizes open.
    std::size_t fonts() const { return fonts_.size(); }
    // Texts laid out and rendered since the start (for the frame statistics).
    std::size_t made() const { return made_; }

private:
    struct Entry {
        std::string text;
        int px = 0, wrap = 0, align = 0;
        bool latin = false;  // drawn in the Latin face
        Rendered r;
        uint64_t made = 0, used = 0;
        bool ahead = false;  // laid out before it was shown
    };
    struct Font {
        TTF_Font* font = nullptr;
        uint64_t used = 0;
    };
    // The face at a size; a font that cannot be opened is logged once and gives nullptr.
    TTF_Font* font(int px, bool latin);
    // Whether this text is drawn in the Latin face now.
    bool in_latin(std::string_view text) const { return latin_ && !has_cjk(text); }
    void release(std::unordered_multimap<uint64_t, Entry>::iterator it);
    void drop_passing_texts();
    void close_unused_fonts();

    SDL_Renderer* renderer_;
    std::string file_;
    std::string latin_file_;
    bool latin_ = false;
    // By pixel size; a Latin face's size is stored negated.
    std::unordered_map<int, Font> fonts_;
    std::unordered_multimap<uint64_t, Entry> entries_;
    // Texts made in the last few frames, by key and the entry's address: a counting label's
    // numbers, each shown for a frame, are released soon instead of piling up.
    std::vector<std::pair<uint64_t, Entry*>> young_;
    uint64_t frame_ = 0;
    std::size_t made_ = 0;
    std::size_t laid_out_ = 0;  // bytes of new layouts this frame
};

}  // namespace hs::sdl

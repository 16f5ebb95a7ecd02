// Contact sheet and mock frame for the sprite manifest: rasterises every SVG the way the game does
// (IMG_LoadSizedSVG_RW), reports files that fail to load, draw nothing or use SVG features the
// rasteriser ignores, and writes two PNGs for a look by eye.
// Build by hand from the repository root, then run:
//   g++ -std=c++20 -O2 tools/art_sheet.cpp $(pkg-config --cflags --libs sdl2 SDL2_image) -o /tmp/art_sheet
//   /tmp/art_sheet [content/art] [sheet.png] [mock.png]
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns the manifest into two pictures and a count of problems. read_manifest() parses
// sprites.json into a list of SpriteEntry, which main() hands to both write_sheet() and
// write_mock(). The sheet checks each file's text and draws the sprite in a cell of its own, while
// the mock picks sprites by name and places them through MockFrame, which rasterises each name and
// size once. Both return how many problems they met, and the sum decides the exit status.
struct SpriteEntry {
    std::string name;
    std::string file;
    float w = 1, h = 1;
    float px = 0.5f, py = 0.5f;  // pivot: fraction of width from the left, of height from the bottom
    bool ui = false;             // sizes in UI reference units, not world units
};

// Just enough JSON for the manifest: objects, arrays, strings and numbers.
struct JsonReader {
    // A reference, so the text must outlive the reader; read_manifest() keeps it in a local. i is
    // the next byte to read, and ok, once false, stays false, which is what ends the parsing
    // loops.
    const std::string& s;
    size_t i = 0;
    bool ok = true;

    void ws() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    // Consumes c if it comes next after white space and otherwise leaves it unread without
    // touching ok. That lets callers use it both for required tokens, by testing the result, and
    // for optional ones, by ignoring it.
    bool eat(char c) {
        ws();
        if (i < s.size() && s[i] == c) return ++i, true;
        return false;
    }
    std::string str() {
        std::string out;
        if (!eat('"')) return ok = false, out;
        while (i < s.size() && s[i] != '"') {
            // Skips the backslash and keeps the character after it, so an escaped quote does not
            // end the string.
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            out += s[i++];
        }
        ++i;
        return out;
    }
    float num() {
        ws();
        size_t used = 0;
        float v = 0;
        try {
            // At most 32 characters are copied, so that a number does not cost a copy of the rest
            // of the manifest. stof stops at the first character that is not part of the number:
            // for "1.5, 2]" it returns 1.5 and sets used to 3. It throws when there is no number,
            // and substr throws when i is past the end; both land in the catch, with used still 0.
            v = std::stof(s.substr(i, 32), &used);
        } catch (...) {
            ok = false;
        }
        i += used;
        return v;
    }
    // Reads an array of one or more numbers; the caller checks that there are exactly two. An
    // empty array fails, since num() finds no number before the bracket.
    std::vector<float> pair() {
        std::vector<float> v;
        if (!eat('[')) return ok = false, v;
        do v.push_back(num());
        while (ok && eat(','));
        if (!eat(']')) ok = false;
        return v;
    }
};

// Expects an object whose first key is "sprites", holding one object per sprite name. A missing
// file or another first key gives an empty list, which main() treats as fatal. After a parse error
// further on, the sprites read before it are still returned.
std::vector<SpriteEntry> read_manifest(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    JsonReader r{text};
    std::vector<SpriteEntry> out;
    if (!r.eat('{') || r.str() != "sprites" || !r.eat(':') || !r.eat('{')) return out;
    while (r.ok && !r.eat('}')) {
        SpriteEntry e;
        e.name = r.str();
        if (!r.eat(':') || !r.eat('{')) break;
        while (r.ok && !r.eat('}')) {
            const std::string key = r.str();
            r.eat(':');
            if (key == "file") {
                e.file = r.str();
            } else {
                // Each key other than "file" holds a pair: "size" fills w and h, anything else the
                // pivot. The break below comes before v is indexed, so an array of the wrong
                // length is never read past its end.
                auto v = r.pair();
                if (v.size() != 2) r.ok = false;
                if (!r.ok) break;
                (key == "size" ? e.w : e.px) = v[0];
                (key == "size" ? e.h : e.py) = v[1];
            }
            // The result is ignored, so a comma before the closing brace is accepted.
            r.eat(',');
        }
        // rfind with position 0 can match only at the start, so this is a prefix test: "ui_coin"
        // passes, "fx_ui_coin" would not.
        e.ui = e.name.rfind("ui_", 0) == 0;
        out.push_back(e);
        r.eat(',');
    }
    if (!r.ok) std::fprintf(stderr, "manifest: parse error near byte %zu\n", r.i);
    return out;
}

// The leading space keeps "width" from matching inside "stroke-width". The 3 skips that space, the
// equals sign and the opening quote. strtof stops at a unit, so "512px" gives 512. A result of 0
// means absent or not a number, and lint_svg() then skips its comparison of shapes.
float svg_attr(const std::string& head, const char* name) {
    const size_t at = head.find(std::string(" ") + name + "=\"");
    return at == std::string::npos ? 0.f : std::strtof(head.c_str() + at + std::strlen(name) + 3, nullptr);
}

// Features the rasteriser does not draw; a file using them would look different in the game. Also a
// manifest size whose shape differs from the drawing's, which would squash or letterbox it.
int lint_svg(const std::string& path, const SpriteEntry& e) {
    const std::string& name = e.name;
    std::ifstream in(path);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string t = buf.str();
    int problems = 0;
    // A plain text search: a name inside an SVG comment counts too, and each entry counts once per
    // file however often it occurs.
    for (const char* bad : {"<text", "<filter", "<mask", "<clipPath", "<pattern", "<use", "<style", "<image",
                            "filter=", "mask=", "clip-path="}) {
        if (t.find(bad) != std::string::npos) {
            std::fprintf(stderr, "%s: uses unsupported %s\n", name.c_str(), bad);
            ++problems;
        }
    }
    const size_t svg = t.find("<svg");
    // Only the opening tag, so that the width of an inner shape cannot stand in for the drawing's
    // own. Without an <svg tag head is empty and all three attributes below are reported, which
    // also happens for a file that cannot be read.
    const std::string head = svg == std::string::npos ? "" : t.substr(svg, t.find('>', svg) - svg);
    for (const char* need : {"viewBox=", "width=", "height="}) {
        if (head.find(need) == std::string::npos) {
            std::fprintf(stderr, "%s: <svg> lacks %s\n", name.c_str(), need);
            ++problems;
        }
    }
    const float w = svg_attr(head, "width"), h = svg_attr(head, "height");
    // Compares the two aspect ratios with a tolerance of 3%. A 200x100 drawing with size 2x1 gives
    // 2 / 2 - 1 = 0 and passes; with size 2.1x1 it gives about -0.048 and is reported.
    if (w > 0 && h > 0 && std::fabs((w / h) / (e.w / e.h) - 1.f) > 0.03f) {
        std::fprintf(stderr, "%s: drawing is %gx%g but the manifest size is %gx%g\n", name.c_str(), w, h, e.w,
                     e.h);
        ++problems;
    }
    return problems;
}

// Returns null both when the file cannot be opened and when it cannot be rasterised. The caller
// owns the surface. The SDL_image call does not close its stream, so it is closed here on success
// and failure alike.
SDL_Surface* load_svg(const std::string& path, int w, int h) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return nullptr;
    SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
    SDL_RWclose(rw);
    return s;
}

bool all_transparent(SDL_Surface* s) {
    // RGBA32 puts the bytes in the order red, green, blue, alpha on any machine, which is why
    // alpha is at x * 4 + 3 below. This is a copy; the caller's surface is left alone.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    bool empty = true;
    for (int y = 0; y < c->h && empty; ++y) {
        // Rows are stepped by pitch, not by w * 4, because SDL may pad them.
        const Uint8* row = static_cast<const Uint8*>(c->pixels) + y * c->pitch;
        for (int x = 0; x < c->w; ++x) {
            if (row[x * 4 + 3] != 0) {
                empty = false;
                break;
            }
        }
    }
    SDL_FreeSurface(c);
    return empty;
}

// 3x5 glyphs, rows top to bottom, for the labels of the sheet.
const std::map<char, const char*>& glyphs() {
    // Fifteen characters each, five rows of three, where '1' is a filled dot: 'l' is four rows of
    // 100 and a foot of 111.
    static const std::map<char, const char*> g = {
        {'a', "010101111101101"}, {'b', "110101110101110"}, {'c', "011100100100011"},
        {'d', "110101101101110"}, {'e', "111100110100111"}, {'f', "111100110100100"},
        {'g', "011100101101011"}, {'h', "101101111101101"}, {'i', "111010010010111"},
        {'j', "001001001101010"}, {'k', "101101110101101"}, {'l', "100100100100111"},
        {'m', "101111111101101"}, {'n', "110101101101101"}, {'o', "010101101101010"},
        {'p', "110101110100100"}, {'q', "010101101110011"}, {'r', "110101110101101"},
        {'s', "011100010001110"}, {'t', "111010010010010"}, {'u', "101101101101111"},
        {'v', "101101101101010"}, {'w', "101101111111101"}, {'x', "101101010101101"},
        {'y', "101101010010010"}, {'z', "111001010100111"}, {'0', "111101101101111"},
        {'1', "010110010010111"}, {'2', "110001010100111"}, {'3', "110001010001110"},
        {'4', "101101111001001"}, {'5', "111100110001110"}, {'6', "011100111101111"},
        {'7', "111001010010010"}, {'8', "111101111101111"}, {'9', "111101111001110"},
        {'_', "000000000000111"}, {'.', "000000000000010"}, {'-', "000000111000000"},
        {'!', "010010010000010"}};
    return g;
}

void draw_label(SDL_Surface* dst, int x, int y, const std::string& text, Uint32 colour, int scale = 2) {
    for (char ch : text) {
        auto it = glyphs().find(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
        if (it != glyphs().end()) {
            for (int b = 0; b < 15; ++b) {
                if (it->second[b] != '1') continue;
                // Column b % 3, row b / 3: b = 7 is column 1 of row 2, the middle dot, drawn at
                // scale 2 as a 2x2 square at x + 2, y + 4.
                SDL_Rect px{x + (b % 3) * scale, y + (b / 3) * scale, scale, scale};
                SDL_FillRect(dst, &px, colour);
            }
        }
        // Three columns and a blank one. It also runs for characters without a glyph, which so
        // leave a gap. At scale 2 a character takes 8 pixels, so 25 fit the width of a 200-pixel
        // cell.
        x += 4 * scale;
    }
}

// Pixel size at which a sprite is previewed: phone size (160 px per world unit, UI canvas 1:1),
// shrunk to fit a cell of the sheet.
void preview_size(const SpriteEntry& e, int cell, int& w, int& h) {
    float pw = e.ui ? e.w : e.w * 160.f;
    float ph = e.ui ? e.h : e.h * 160.f;
    // The 1 keeps small sprites from being enlarged. A world sprite of 2x1 units is 320x160
    // pixels; in a cell of 200 the factors are 1, 0.625 and 1.25, so it becomes 200x100. The max
    // below keeps a very thin sprite at least one pixel wide and high.
    const float fit = std::min({1.f, cell / pw, cell / ph});
    w = std::max(1, static_cast<int>(pw * fit + 0.5f));
    h = std::max(1, static_cast<int>(ph * fit + 0.5f));
}

// bg_planet has the background prefix but is shown as a single picture.
bool tileable(const SpriteEntry& e) { return e.name.rfind("bg_", 0) == 0 && e.name != "bg_planet"; }

// Returns the sum of lint problems, failed loads, blank drawings and a failed write, so one sprite
// can count several times. A bad sprite does not stop the sheet; its label turns red if it fails
// to load or draws nothing.
int write_sheet(const std::string& dir, const std::vector<SpriteEntry>& sprites, const std::string& out) {
    const int cell = 200, pad = 12, label = 16, cols = 8;
    // Rounds up, so that a part-filled last row gets its space: 9 sprites give (9 + 7) / 8 = 2
    // rows.
    const int rows = static_cast<int>((sprites.size() + cols - 1) / cols);
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(
        0, cols * (cell + pad) + pad, rows * (cell + label + pad) + pad, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(sheet, nullptr, SDL_MapRGB(sheet->format, 14, 12, 30));
    int failures = 0;
    for (size_t i = 0; i < sprites.size(); ++i) {
        const SpriteEntry& e = sprites[i];
        const int cx = pad + static_cast<int>(i % cols) * (cell + pad);
        const int cy = pad + static_cast<int>(i / cols) * (cell + label + pad);
        // One pixel larger than the cell on each side; the inner fill then covers all but a thin
        // border.
        SDL_Rect frame{cx - 1, cy - 1, cell + 2, cell + 2};
        SDL_FillRect(sheet, &frame, SDL_MapRGB(sheet->format, 40, 36, 70));
        SDL_Rect inner{cx, cy, cell, cell};
        SDL_FillRect(sheet, &inner, SDL_MapRGB(sheet->format, 20, 18, 42));
        const std::string path = dir + "/" + e.file;
        failures += lint_svg(path, e);
        int w, h;
        // A scrolling layer is shown twice, one above the other, so that a seam would show.
        preview_size(e, tileable(e) ? cell / 2 : cell, w, h);
        SDL_Surface* img = load_svg(path, w, h);
        Uint32 text = SDL_MapRGB(sheet->format, 200, 200, 230);
        if (!img) {
            std::fprintf(stderr, "%s: failed to load %s: %s\n", e.name.c_str(), path.c_str(), IMG_GetError());
            ++failures;
            text = SDL_MapRGB(sheet->format, 255, 60, 60);
        } else {
            if (all_transparent(img)) {
                std::fprintf(stderr, "%s: renders fully transparent\n", e.name.c_str());
                ++failures;
                text = SDL_MapRGB(sheet->format, 255, 60, 60);
            }
            const int copies = tileable(e) ? 2 : 1;
            for (int c = 0; c < copies; ++c) {
                // Centres the copies as one stack. Two copies of a 100x100 image in a cell of 200
                // start at cy and cy + 100, touching without a gap. Halving the preview size above
                // is what makes both fit.
                SDL_Rect at{cx + (cell - img->w) / 2, cy + (cell - img->h * copies) / 2 + c * img->h, img->w,
                            img->h};
                SDL_BlitSurface(img, nullptr, sheet, &at);
            }
            SDL_FreeSurface(img);
        }
        draw_label(sheet, cx, cy + cell + 3, e.name, text);
    }
    if (IMG_SavePNG(sheet, out.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", out.c_str(), IMG_GetError());
        ++failures;
    }
    SDL_FreeSurface(sheet);
    return failures;
}

// A composed frame at phone resolution, to check that everything reads at once.
struct MockFrame {
    // dir is kept as a reference, so the string passed in must outlive the frame.
    explicit MockFrame(const std::string& d) : dir(d) {}
    const std::string& dir;
    std::map<std::string, SpriteEntry> by_name;
    SDL_Surface* frame = nullptr;
    std::map<std::string, SDL_Surface*> cache;
    static constexpr float kUnit = 160.f;  // pixels per world unit on a 1080 x 1920 screen

    // The size is part of the key because an SVG is rasterised anew for each size. The cache owns
    // the surfaces: callers only blit them, and write_mock() frees them at the end.
    SDL_Surface* get(const std::string& name, int w, int h) {
        const std::string key = name + "@" + std::to_string(w) + "x" + std::to_string(h);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        auto e = by_name.find(name);
        SDL_Surface* s = e == by_name.end() ? nullptr : load_svg(dir + "/" + e->second.file, w, h);
        if (!s) std::fprintf(stderr, "mock: no sprite %s\n", name.c_str());
        // A failed load is stored as null too, so it is reported once per size and write_mock()
        // can count it.
        return cache[key] = s;
    }
    // World position (y up, origin at the screen centre), drawn at its manifest size times scale.
    void world(const std::string& name, float x, float y, float scale = 1.f) {
        auto e = by_name.find(name);
        if (e == by_name.end()) return void(std::fprintf(stderr, "mock: no sprite %s\n", name.c_str()));
        const int w = static_cast<int>(e->second.w * kUnit * scale),
                  h = static_cast<int>(e->second.h * kUnit * scale);
        SDL_Surface* s = get(name, w, h);
        if (!s) return;
        // SDL's y runs down, hence the minus, and the pivot is measured from the bottom, hence 1 -
        // py. A 1x1 sprite with a central pivot at (1, 1) is 160 pixels wide and high and lands at
        // left 540 + 160 - 80 = 620, top 960 - 160 - 80 = 720.
        SDL_Rect at{static_cast<int>(540 + x * kUnit - e->second.px * w),
                    static_cast<int>(960 - y * kUnit - (1 - e->second.py) * h), w, h};
        SDL_BlitSurface(s, nullptr, frame, &at);
    }
    // UI position on the 1080 x 1920 canvas, top-left origin, at the sprite's centre.
    void ui(const std::string& name, float x, float y, float scale = 1.f) {
        auto e = by_name.find(name);
        if (e == by_name.end()) return void(std::fprintf(stderr, "mock: no sprite %s\n", name.c_str()));
        const int w = static_cast<int>(e->second.w * scale), h = static_cast<int>(e->second.h * scale);
        SDL_Surface* s = get(name, w, h);
        if (!s) return;
        SDL_Rect at{static_cast<int>(x - w / 2), static_cast<int>(y - h / 2), w, h};
        SDL_BlitSurface(s, nullptr, frame, &at);
    }
    // A bar sprite cut to a fraction of its width, as a health or progress bar shows it.
    void bar(const std::string& name, float x, float y, float fraction, bool in_world) {
        auto e = by_name.find(name);
        if (e == by_name.end()) return;
        const float k = in_world ? kUnit : 1.f;
        const int w = static_cast<int>(e->second.w * k), h = static_cast<int>(e->second.h * k);
        SDL_Surface* s = get(name, w, h);
        if (!s) return;
        // Cuts the picture instead of squeezing it, so its left end keeps its shape: at 0.5 a
        // 200-pixel bar shows its first 100 pixels. Here x is the left edge, not the pivot, so a
        // fill drawn at the same x as its backing starts where the backing does.
        SDL_Rect src{0, 0, static_cast<int>(w * fraction), h};
        SDL_Rect at = in_world ? SDL_Rect{static_cast<int>(540 + x * kUnit),
                                          static_cast<int>(960 - y * kUnit - h / 2), src.w, h}
                               : SDL_Rect{static_cast<int>(x), static_cast<int>(y - h / 2), src.w, h};
        SDL_BlitSurface(s, &src, frame, &at);
    }
};

int write_mock(const std::string& dir, const std::vector<SpriteEntry>& sprites, const std::string& out) {
    MockFrame m(dir);
    // Copies each entry; if a name occurs twice, the later one wins.
    for (const auto& e : sprites) m.by_name[e.name] = e;
    m.frame = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(m.frame, nullptr, SDL_MapRGB(m.frame->format, 0, 0, 0));
    // Calls run from back to front, since each blit covers what was drawn before it. The screen is
    // 1920 / 160 = 12 units high, and the two copies of each layer are placed exactly that far
    // apart.
    m.world("bg_space_1", 0, 2.5f);  // scrolled part-way, so the seam crosses the screen
    m.world("bg_space_1", 0, -9.5f);
    m.world("bg_stars", 0, 1.f);
    m.world("bg_stars", 0, -11.f);
    m.world("bg_planet", 2.2f, -1.2f);
    m.world("boss_1", 0, 3.6f);
    m.bar("healthbar_back", -1.5f, 5.45f, 1.f, true);
    m.bar("healthbar_fill", -1.5f, 5.45f, 0.62f, true);
    const char* row1[] = {"chicken_plain",  "chicken_stone", "chicken_carrier", "chicken_plain_b",
                          "chicken_hunter", "chicken_plain", "chicken_stone_b"};
    const char* row2[] = {"chicken_diver", "chicken_plain_b", "chicken_hunter_b", "chicken_carrier_b",
                          "chicken_plain", "chicken_diver_b", "chicken_plain_b"};
    // Seven places 0.9 apart from -2.7 to 2.7, centred on a screen that reaches 3.375 units to
    // either side.
    for (int i = 0; i < 7; ++i) m.world(row1[i], -2.7f + i * 0.9f, 1.6f);
    for (int i = 0; i < 7; ++i) m.world(row2[i], -2.7f + i * 0.9f, 0.6f);
    m.world("boss_2", -2.1f, -0.9f, 0.5f);
    m.world("egg_white", -1.8f, -0.2f);
    m.world("egg_brown", 0.9f, -0.7f);
    m.world("egg_white", 2.7f, -1.3f);
    m.world("egg_big", -0.6f, 2.6f);
    m.world("egg_big", 0.6f, 2.4f);
    m.world("shot_homing", -0.9f, -1.9f);
    m.world("shot_homing", 1.9f, 0.1f);
    m.world("fx_explosion", 0.45f, 1.1f, 0.7f);
    m.world("fx_feather", 0.1f, 0.8f);
    m.world("fx_feather", 0.7f, 1.5f);
    m.world("fx_egg_splat", -2.8f, -2.6f);
    m.world("item_gun2", 1.6f, -2.2f);
    m.world("item_power", -2.4f, -1.4f);
    m.world("fx_star", 1.2f, -2.6f);
    // Four volleys 1.05 apart: the outer pair climbs from -3.3 to -0.15, with the middle shot half
    // a unit ahead of it.
    for (int i = 0; i < 4; ++i) {
        m.world("shot_s1_c", -0.15f, -3.3f + i * 1.05f);
        m.world("shot_s1_c", 0.15f, -3.3f + i * 1.05f);
        m.world("shot_s1_b", 0.f, -2.8f + i * 1.05f);
    }
    m.world("shot_s2_b", -1.5f, -0.4f);
    m.world("shot_s3_c", 2.0f, -0.9f);
    m.world("shot_s4_d", 2.6f, 0.f);
    m.world("rocket", -1.0f, -2.7f);
    // Flame and aura go under the ship and the shield over it, so these four calls must keep their
    // order.
    m.world("player_flame", 0, -4.42f);
    m.world("player_power_aura", 0, -3.95f);
    m.world("player_ship", 0, -4.f);
    m.world("player_shield", 0, -4.f);
    // Screen controls over the play field.
    m.ui("ui_button_round", 90, 110, 0.8f);
    m.ui("ui_pause", 90, 110, 0.6f);
    m.ui("ui_coin", 90, 1810, 0.8f);
    m.ui("ui_heart", 830, 100, 0.8f);
    m.ui("ui_heart", 910, 100, 0.8f);
    m.ui("ui_heart", 990, 100, 0.8f);
    m.ui("ui_button_round", 980, 1800, 1.f);
    m.ui("ui_rocket_icon", 980, 1800, 0.7f);
    int failures = 0;
    // Runs after the last draw, as the frame blits from these surfaces. A null entry is a sprite
    // that failed to load at that size; SDL_FreeSurface ignores null.
    for (auto& [key, s] : m.cache) {
        if (!s) ++failures;
        SDL_FreeSurface(s);
    }
    if (IMG_SavePNG(m.frame, out.c_str()) != 0) ++failures;
    SDL_FreeSurface(m.frame);
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "content/art";
    const std::string sheet = argc > 2 ? argv[2] : "/tmp/art_sheet.png";
    const std::string mock = argc > 3 ? argv[3] : "/tmp/art_mock.png";
    // SDL_Init(0) starts no subsystem, so no display is needed. IMG_Init returns the formats it
    // could set up, and 0 means that PNG is not among them.
    if (SDL_Init(0) != 0 || IMG_Init(IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 2;
    }
    const std::vector<SpriteEntry> sprites = read_manifest(dir + "/sprites.json");
    if (sprites.empty()) {
        std::fprintf(stderr, "no sprites in %s/sprites.json\n", dir.c_str());
        return 2;
    }
    // C++ does not fix which operand of + is evaluated first, so either picture may be made first;
    // neither function uses a result of the other.
    const int failures = write_sheet(dir, sprites, sheet) + write_mock(dir, sprites, mock);
    std::printf("%zu sprites, %d problems; wrote %s and %s\n", sprites.size(), failures, sheet.c_str(),
                mock.c_str());
    IMG_Quit();
    SDL_Quit();
    // 1 means that pictures were attempted but problems were counted; 2, returned above, means
    // that the run never got as far as drawing.
    return failures == 0 ? 0 : 1;
}

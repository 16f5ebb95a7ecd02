// Rasterised art kept on disk: the first screen's art, read back as pixels by the next launch
// instead of being rasterised from its SVG again (most of the first frame's time), and large
// prepared art while it is not drawn.
// A file names the sprite and the size it was made at and holds a key of the SVG's text and
// of everything else the pixels depend on; a file that is missing, cut short, damaged or made
// from other art is refused, and the art is rasterised (and the file written again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct SDL_Surface;

namespace hs::sdl {

// What one rasterisation's pixels depend on: the SVG's text, the size it was rasterised at
// (0 for a side set by the art's proportions), grey, and the size it was then stretched to.
struct ArtFileKey {
    std::string_view sprite;
    std::string_view svg;
    int w = 0, h = 0;
    bool grey = false;
    int fit_w = 0, fit_h = 0;
};

// The file's name in the cache folder: the sprite and its size, so the art made again after
// a change of its SVG replaces the old file instead of adding one.
std::string art_file_name(const ArtFileKey& key);
// The 64-bit key stored in the file, of the SVG's text and the sizes.
uint64_t art_file_hash(const ArtFileKey& key);

// Writes a surface of 4 bytes a pixel with its key (to a temporary file, then renamed, so a reader never
// sees half a file). False when it cannot.
bool write_art_file(const std::string& path, uint64_t hash, const SDL_Surface* s);
// The surface kept at path under that key, in the format it was written in; nullptr when the
// file is missing, cut short, damaged, or holds other art.
SDL_Surface* read_art_file(const std::string& path, uint64_t hash);

// Where a file's pixels start: its rows follow one another, each w * 4 bytes, top row first.
std::size_t art_file_pixels_offset();
// Whether path is a file of w x h pixels, whole (its header and size), for reading rows of it
// in place; its check is not read, so this is for files this session wrote.
bool art_file_holds(const std::string& path, int w, int h);

// The file, under the cache folder, naming the files the first screen used, one a line.
std::string first_screen_list(const std::string& dir);
// Writes that list (to a temporary file, then renamed). False when it cannot.
bool write_first_screen_list(const std::string& dir, const std::vector<std::string>& names);

// The first screen's files read ahead, on a thread of their own, while the display opens:
// the ones the last launch's list names, each checked as read_art_file() checks it but for
// its key, which depends on the art's SVG and so is compared by take().
class ArtReadAhead {
public:
    // Starts reading (nothing to read when dir is empty or holds no list).
    explicit ArtReadAhead(std::string dir);
    ~ArtReadAhead();  // waits for the reading; frees what was not taken
    ArtReadAhead(const ArtReadAhead&) = delete;
    ArtReadAhead& operator=(const ArtReadAhead&) = delete;

    // Waits for the reading, then gives the surface read from path when it was made under
    // hash (nullptr otherwise: not listed, refused, or other art). *listed tells whether path
    // was read at all, so a file already refused is not read again.
    SDL_Surface* take(const std::string& path, uint64_t hash, bool* listed = nullptr);

private:
    struct File {
        std::string path;
        uint64_t hash = 0;
        SDL_Surface* surface = nullptr;
    };
    void read();
    std::string dir_;
    std::vector<File> files_;
    std::thread thread_;
};

}  // namespace hs::sdl

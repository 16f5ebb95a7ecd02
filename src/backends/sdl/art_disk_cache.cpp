/*
 * Stores surfaces of 4 bytes a pixel as files: a fixed header, then the pixel rows without
 * padding. Two separate hashes guard a file: the key in the header says which art the pixels were
 * made from, and the check says whether the pixels came back intact. The same reader serves both
 * ways in: read_art_file() passes the key it wants, while ArtReadAhead reads the listed files on
 * its own thread without one and leaves the key to take(). The thread and its owner share the file
 * list without a lock, so it is touched outside the thread only after a join.
 */
#include "backends/sdl/art_disk_cache.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace hs::sdl {

namespace {

constexpr char kMagic[8] = {'H', 'S', 'A', 'R', 'T', 'P', 'X', '1'};
// Bounds the sides a header may claim before they are used for a size or an allocation.
constexpr int kMaxSide = 1 << 15;

// Written and read as raw memory, so field order, widths and the machine's byte order are part of
// the file format. The fields add up to 40 bytes with no gaps; the assert below stops a change
// that would shift the pixels.
struct Header {
    char magic[8];
    uint64_t hash;
    uint32_t w, h, format, reserved;
    uint64_t check;  // of the pixels, so a damaged file is refused
};
static_assert(sizeof(Header) == 40);

constexpr uint64_t kFnvBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Takes the running hash as h, so calls can be chained: hashing a and then b gives the same value
// as hashing their bytes joined.
uint64_t fnv(uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
}

// A check of the pixels a word at a time: several times faster than a byte at a time, which
// matters for the largest art (8 MB at full HD).
uint64_t check_rows(uint64_t h, const unsigned char* row, std::size_t bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t v;
        // Copied rather than read through a cast pointer, as the row need not be aligned for a
        // 64-bit read.
        std::memcpy(&v, row + i, 8);
        h = (h ^ v) * kFnvPrime;
        // Multiplying carries changes only towards the high bits; this brings them back down so
        // the low bits depend on them too.
        h ^= h >> 29;
    }
    // Up to 7 bytes are left over: a row 3 pixels wide has 12 bytes, one word and then 4 single
    // bytes.
    return fnv(h, row + i, bytes - i);
}

uint64_t check_of(const SDL_Surface* s) {
    uint64_t h = kFnvBasis;
    const auto* px = static_cast<const unsigned char*>(s->pixels);
    const std::size_t row = static_cast<std::size_t>(s->w) * 4;
    if (static_cast<std::size_t>(s->pitch) == row) return check_rows(h, px, row * static_cast<std::size_t>(s->h));
    for (int y = 0; y < s->h; ++y) h = check_rows(h, px + static_cast<std::size_t>(y) * s->pitch, row);
    return h;
}

// The surface kept at path, in the format it was written in, with its key in *got; when want
// is given, a file under another key is refused before its pixels are read.
SDL_Surface* read_file(const std::string& path, const uint64_t* want, uint64_t* got) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    Header head{};
    SDL_Surface* s = nullptr;
    // The tests run left to right, so the sizes and format count only once the magic has matched.
    // The format must take 4 bytes a pixel because the file size and the rows below are worked out
    // as w * 4.
    bool ok = std::fread(&head, sizeof head, 1, f) == 1 && std::memcmp(head.magic, kMagic, sizeof kMagic) == 0 &&
              (!want || head.hash == *want) && head.w > 0 && head.h > 0 && head.w <= kMaxSide && head.h <= kMaxSide &&
              SDL_BYTESPERPIXEL(head.format) == 4 && !SDL_ISPIXELFORMAT_INDEXED(head.format);
    if (ok) {
        // The file must hold exactly the pixels the header announces.
        const long size = static_cast<long>(sizeof head) + static_cast<long>(head.w) * head.h * 4;
        // For 2 x 3 pixels the file must be 40 + 24 = 64 bytes; a longer file is refused as well
        // as a shorter one. The second seek returns to the first pixel.
        ok = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == size &&
             std::fseek(f, static_cast<long>(sizeof head), SEEK_SET) == 0;
    }
    if (ok) {
        s = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(head.w), static_cast<int>(head.h), 32, head.format);
        ok = s != nullptr;
    }
    const std::size_t row = static_cast<std::size_t>(head.w) * 4;
    // Read row by row, since the surface's pitch may be wider than the w * 4 bytes a row takes in
    // the file.
    for (int y = 0; ok && y < static_cast<int>(head.h); ++y)
        ok = std::fread(static_cast<unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch, 1, row, f) ==
             row;
    std::fclose(f);
    if (ok) ok = check_of(s) == head.check;
    if (!ok && s) {
        SDL_FreeSurface(s);
        s = nullptr;
    }
    // Set even when the file is refused, so a key in *got does not mean there is a surface. If the
    // file could not be opened, *got is left as it was.
    if (got) *got = head.hash;
    return s;
}

}  // namespace

// A 64 x 0 grey "ui/star" becomes "ui_star-64x0-grey.px". Replacing every other character also
// keeps path separators out, which ArtReadAhead::read() insists on.
std::string art_file_name(const ArtFileKey& key) {
    std::string name;
    for (char c : key.sprite)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
    name += '-' + std::to_string(key.w) + 'x' + std::to_string(key.h);
    if (key.fit_w > 0 || key.fit_h > 0) name += '-' + std::to_string(key.fit_w) + 'x' + std::to_string(key.fit_h);
    if (key.grey) name += "-grey";
    return name + ".px";
}

// The sprite's name is left out: two names that map to the same file name are told apart by their
// SVG text and sizes.
uint64_t art_file_hash(const ArtFileKey& key) {
    uint64_t h = fnv(kFnvBasis, key.svg.data(), key.svg.size());
    const int32_t sizes[] = {key.w, key.h, key.grey ? 1 : 0, key.fit_w, key.fit_h};
    return fnv(h, sizes, sizeof sizes);
}

bool write_art_file(const std::string& path, uint64_t hash, const SDL_Surface* s) {
    if (!s || !s->pixels || s->format->BytesPerPixel != 4 || s->w <= 0 || s->h <= 0) return false;
    Header head{};
    std::memcpy(head.magic, kMagic, sizeof kMagic);
    head.hash = hash;
    head.w = static_cast<uint32_t>(s->w);
    head.h = static_cast<uint32_t>(s->h);
    head.format = s->format->format;
    head.check = check_of(s);
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(&head, sizeof head, 1, f) == 1;
    const std::size_t row = static_cast<std::size_t>(s->w) * 4;
    for (int y = 0; ok && y < s->h; ++y)
        ok = std::fwrite(static_cast<const unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch, 1,
                         row, f) == row;
    // Closing flushes buffered bytes, so a full disk may show only here. The close comes first in
    // the expression so that it happens even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, path, ec);
    if (!ok || ec) std::filesystem::remove(tmp, ec);
    return ok && !ec;
}

SDL_Surface* read_art_file(const std::string& path, uint64_t hash) { return read_file(path, &hash, nullptr); }

std::size_t art_file_pixels_offset() { return sizeof(Header); }

// The key and pixel format are not compared either. Testing w and h for being positive first keeps
// a negative size from matching once it is cast to unsigned.
bool art_file_holds(const std::string& path, int w, int h) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    Header head{};
    bool ok = std::fread(&head, sizeof head, 1, f) == 1 && std::memcmp(head.magic, kMagic, sizeof kMagic) == 0 &&
              w > 0 && h > 0 && head.w == static_cast<uint32_t>(w) && head.h == static_cast<uint32_t>(h);
    ok = ok && std::fseek(f, 0, SEEK_END) == 0 &&
         std::ftell(f) == static_cast<long>(sizeof head) + static_cast<long>(w) * h * 4;
    std::fclose(f);
    return ok;
}

std::string first_screen_list(const std::string& dir) {
    return (std::filesystem::path(dir) / "first-screen.list").string();
}

bool write_first_screen_list(const std::string& dir, const std::vector<std::string>& names) {
    const std::string path = first_screen_list(dir), tmp = path + ".tmp";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    // The newline is the only separator, so a name must not contain one; those from
    // art_file_name() cannot.
    for (const std::string& n : names) ok = ok && std::fprintf(f, "%s\n", n.c_str()) > 0;
    ok = std::fclose(f) == 0 && ok;
    if (ok) std::filesystem::rename(tmp, path, ec);
    if (!ok || ec) std::filesystem::remove(tmp, ec);
    return ok && !ec;
}

ArtReadAhead::ArtReadAhead(std::string dir) : dir_(std::move(dir)) {
    if (!dir_.empty()) thread_ = std::thread([this] { read(); });
}

// The join must come first, as the thread may still be adding to files_. Refused files hold a null
// surface, which SDL_FreeSurface ignores.
ArtReadAhead::~ArtReadAhead() {
    if (thread_.joinable()) thread_.join();
    for (File& f : files_) SDL_FreeSurface(f.surface);
}

void ArtReadAhead::read() {
    std::ifstream list(first_screen_list(dir_));
    std::string name;
    while (std::getline(list, name)) {
        // Names are the cache's own (art_file_name): one that could leave the folder is not.
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) continue;
        File f;
        f.path = (std::filesystem::path(dir_) / name).string();
        f.surface = read_file(f.path, nullptr, &f.hash);
        // Kept even when the surface is null, so that take() can report the path as listed and
        // already refused.
        files_.push_back(std::move(f));
    }
    SDL_TLSCleanup();  // SDL keeps its error text per thread; this thread is not SDL's own
}

// The first call may block until the whole list is read; later ones find the thread joined. Paths
// are compared as text, so path must be spelled as read() builds it, from the same folder and
// name. A surface returned belongs to the caller.
SDL_Surface* ArtReadAhead::take(const std::string& path, uint64_t hash, bool* listed) {
    if (thread_.joinable()) thread_.join();
    for (auto it = files_.begin(); it != files_.end(); ++it)
        if (it->path == path) {
            if (listed) *listed = true;
            SDL_Surface* s = it->hash == hash ? it->surface : nullptr;
            // Made from other art: the pixels are of no use, and erasing the entry would lose the
            // last pointer to them.
            if (!s) SDL_FreeSurface(it->surface);
            files_.erase(it);  // taken once: asked again, the file is read as usual
            return s;
        }
    if (listed) *listed = false;
    return nullptr;
}

}  // namespace hs::sdl

/*
 * Recognises a PNG or JPEG by its opening bytes and reads width and height straight from the
 * encoded data. read_picture_header() tries the PNG reader first and the JPEG reader second. Both
 * check lengths before they read, and give nothing for a zero dimension.
 */
#include "platform/picture_header.h"

#include <algorithm>

namespace hs {

namespace {
// The bytes are widened before the shift because a plain uint8_t becomes a signed int, which 0x89
// << 24 would overflow.
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

std::optional<PictureHeader> png(const uint8_t* d, std::size_t n) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const uint8_t kIhdr[4] = {'I', 'H', 'D', 'R'};
    // 24 bytes cover the signature (8), the chunk length (4), its type (4), width (4) and height
    // (4). The length test comes first so that the comparisons stay inside the data.
    if (n < 24 || !std::equal(kSignature, kSignature + 8, d) || !std::equal(kIhdr, kIhdr + 4, d + 12))
        return std::nullopt;
    const uint32_t w = be32(d + 16), h = be32(d + 20);
    // The upper bound keeps both values within a 32-bit int for the casts below.
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
    return PictureHeader{PictureHeader::Format::Png, int(w), int(h)};
}

// Walks the segments up to the first start-of-frame, which holds the size.
std::optional<PictureHeader> jpeg(const uint8_t* d, std::size_t n) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF) return std::nullopt;
        const uint8_t marker = d[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const uint32_t len = be16(d + at + 2);
        if (len < 2) return std::nullopt;
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // The size fields end at offset at + 8. A length of 7 is its own two bytes, one
            // precision byte and two each for height and width, with height first.
            if (at + 9 > n || len < 7) return std::nullopt;
            const uint32_t h = be16(d + at + 5), w = be16(d + at + 7);
            if (w == 0 || h == 0) return std::nullopt;
            return PictureHeader{PictureHeader::Format::Jpeg, int(w), int(h)};
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the data
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next at 20.
        at += 2 + len;
    }
    return std::nullopt;
}
}  // namespace

std::optional<PictureHeader> read_picture_header(const uint8_t* data, std::size_t size) {
    if (!data) return std::nullopt;
    if (auto p = png(data, size)) return p;
    return jpeg(data, size);
}

}  // namespace hs

/*
 * Reads a picture's format and size straight from its bytes, and checks them against limits
 * without decoding pixels. check_picture() goes from cheap to costly: byte count, header, side
 * lengths, then the walk over a PNG's chunks, which needs the size from the header. Each read is
 * preceded by a test that the bytes are there.
 */
#include "platform/picture_header.h"

#include <algorithm>
#include <string>

namespace hs {

namespace {
uint32_t be32(const uint8_t* p) {
    // Widened before shifting, since a uint8_t promotes to int and a high top byte would not fit
    // after a shift by 24.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

std::optional<PictureHeader> png(const uint8_t* d, std::size_t n) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const uint8_t kIhdr[4] = {'I', 'H', 'D', 'R'};
    // 24 bytes reach the end of the height: signature 8, chunk length 4, type 4, width 4, height
    // 4. IHDR must be the first chunk.
    if (n < 24 || !std::equal(kSignature, kSignature + 8, d) || !std::equal(kIhdr, kIhdr + 4, d + 12))
        return std::nullopt;
    const uint32_t w = be32(d + 16), h = be32(d + 20);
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
            // Steps one byte only, so that the next 0xFF can itself begin the marker.
            ++at;
            continue;
        }
        const uint32_t len = be16(d + at + 2);
        // The length counts its own two bytes, so less than 2 is malformed.
        if (len < 2) return std::nullopt;
        // C4, C8 and CC lie within the range but do not start a frame.
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // Nine bytes hold the marker (2), length (2), precision (1), height (2) and width (2).
            // Height comes before width, the reverse of PNG.
            if (at + 9 > n || len < 7) return std::nullopt;
            const uint32_t h = be16(d + at + 5), w = be16(d + at + 7);
            if (w == 0 || h == 0) return std::nullopt;
            return PictureHeader{PictureHeader::Format::Jpeg, int(w), int(h)};
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the data
        // The marker's two bytes are not in len: a segment of length 16 moves on by 18.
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

namespace {

// The PNG's chunks, walked from the signature to IEND; an empty text when they are sound.
std::string png_chunks_fault(const uint8_t* d, std::size_t n, const PictureHeader& h) {
    // The most image data a picture of this size needs: 8 bytes a pixel (16-bit RGBA), a filter
    // byte a row in each of the 7 interlace passes, and what deflate's stored blocks add.
    const uint64_t raw = (uint64_t(h.width) * 8 + 7) * uint64_t(h.height);
    // For 100 x 100 pixels, raw is 807 * 100 = 80700 and the limit 80700 + 5 + 1024 = 81729 bytes.
    const uint64_t most = raw + raw / 16000 + 1024;
    uint64_t data = 0;
    std::size_t at = 8;
    // A chunk has 12 bytes besides its data: length, type and CRC. The CRC is stepped over, not
    // compared.
    while (at + 12 <= n) {
        const uint32_t len = be32(d + at);
        // The loop condition keeps this subtraction from wrapping, and comparing what is left
        // avoids adding an untested length to the position.
        if (len > n - at - 12) return "a chunk runs past the end of the picture";
        const uint8_t* type = d + at + 4;
        if (std::equal(type, type + 4, "IDAT")) {
            data += len;
            // Summed over all IDAT chunks, so splitting the data does not get round the limit.
            if (data > most) return "more image data than a picture of its size can hold";
        }
        // The walk ends here, and bytes after IEND are not looked at.
        if (std::equal(type, type + 4, "IEND")) return data > 0 ? "" : "no image data";
        at += 12 + std::size_t(len);
    }
    return "the picture is cut short";
}

}  // namespace

std::optional<PictureHeader> check_picture(const uint8_t* data, std::size_t size, std::size_t max_bytes,
                                           int max_side, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<PictureHeader> {
        // The caller may pass null for why; it is written only on failure.
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (size > max_bytes) return fail("picture larger than " + std::to_string(max_bytes) + " bytes");
    std::optional<PictureHeader> header = read_picture_header(data, size);
    if (!header) return fail("not a PNG or JPEG picture");
    if (header->width > max_side || header->height > max_side)
        return fail("picture of " + std::to_string(header->width) + " x " + std::to_string(header->height) +
                    " beyond " + std::to_string(max_side) + " pixels a side");
    if (header->format == PictureHeader::Format::Png)
        if (std::string fault = png_chunks_fault(data, size, *header); !fault.empty()) return fail(fault);
    return header;
}

}  // namespace hs

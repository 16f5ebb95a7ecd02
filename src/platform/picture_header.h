// The kind and pixel size of an encoded picture, read from its header alone, so that a
// picture can be refused for its size before any pixels are decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace hs {

struct PictureHeader {
    enum class Format { Png, Jpeg } format = Format::Png;
    int width = 0, height = 0;
};

// The header of a PNG or JPEG, or nothing when the bytes begin as neither or the header is
// cut short or damaged.
std::optional<PictureHeader> read_picture_header(const uint8_t* data, std::size_t size);

// Everything a picture from outside is checked for before it is decoded: at most max_bytes, a PNG
// or JPEG header, at most max_side pixels a side, and for a PNG, chunks that lie within the bytes,
// an end, and no more image data than its pixels can need (a decoder would otherwise spend its time
// on data that cannot be a picture of that size). The header, or nothing with why.
std::optional<PictureHeader> check_picture(const uint8_t* data, std::size_t size, std::size_t max_bytes,
                                           int max_side, std::string* why);

}  // namespace hs

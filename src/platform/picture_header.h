// The kind and pixel size of an encoded picture, read from its header alone, so that a
// picture can be refused for its size before any pixels are decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace hs {

struct PictureHeader {
    enum class Format { Png, Jpeg } format = Format::Png;
    int width = 0, height = 0;
};

// The header of a PNG or JPEG, or nothing when the bytes begin as neither or the header is
// cut short or damaged.
std::optional<PictureHeader> read_picture_header(const uint8_t* data, std::size_t size);

}  // namespace hs

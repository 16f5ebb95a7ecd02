// Pictures made at run time, drawn through the art like its own sprites.
#pragma once

#include "backends/sdl/sprite_art.h"
#include "platform/services.h"

namespace hs::sdl {

class ArtPictures : public Pictures {
public:
    explicit ArtPictures(SpriteArt& art) : art_(art) {}
    bool add(std::string_view name, const std::vector<uint8_t>& bytes, const PictureLimits& limits,
             std::string* error) override {
        return art_.add_picture(name, bytes, limits.max_bytes, limits.max_side, error);
    }

private:
    SpriteArt& art_;
};

}  // namespace hs::sdl

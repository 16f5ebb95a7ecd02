#pragma once
// Writes 16-bit mono PCM samples as a WAV file: the tools' way of handing a sound to a player.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace hs::tools {

inline void put_le(std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

// False when the file could not be written.
inline bool write_wav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
    std::ofstream out(path, std::ios::binary);
    const auto data = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put_le(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);  // PCM
    put_le(out, 1, 2);  // mono
    put_le(out, static_cast<uint32_t>(rate), 4);
    put_le(out, static_cast<uint32_t>(rate * 2), 4);
    put_le(out, 2, 2);
    put_le(out, 16, 2);
    out.write("data", 4);
    put_le(out, data, 4);
    for (int16_t s : samples) put_le(out, static_cast<uint16_t>(s), 2);
    return static_cast<bool>(out);
}

}  // namespace hs::tools

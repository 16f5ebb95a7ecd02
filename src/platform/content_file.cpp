/*
 * Refuses a file that is not a regular one or is too large before opening it. Both public
 * functions go through the same check, and the reader then applies the limit again to the bytes it
 * actually gets.
 */
#include "platform/content_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace hs {

namespace {

// Whole multiples of 1 MiB are shortened: 4194304 gives "4 MiB", 5000 gives "5000 bytes".
std::string limit_text(std::size_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool fits(const std::string& path, std::size_t max_bytes, std::uintmax_t& size, std::string* why) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        if (why) *why = "cannot read the file";
        return false;
    }
    size = std::filesystem::file_size(path, ec);
    if (ec) {
        if (why) *why = "cannot read the file (" + ec.message() + ")";
        return false;
    }
    if (size > max_bytes) {
        if (why) *why = std::to_string(size) + " bytes, over the " + limit_text(max_bytes) + " limit";
        return false;
    }
    return true;
}

}  // namespace

bool content_file_fits(const std::string& path, std::size_t max_bytes, std::string* why) {
    std::uintmax_t size = 0;
    return fits(path, max_bytes, size, why);
}

bool read_content_file(const std::string& path, std::size_t max_bytes, std::string& out, std::string* why) {
    std::uintmax_t size = 0;
    // A failure here or at opening leaves out untouched; later ones clear it.
    if (!fits(path, max_bytes, size, why)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = "cannot read the file";
        return false;
    }
    // Read to its end but never past the limit, should the file have grown since.
    out.assign(static_cast<std::size_t>(size), '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    // A file that shrank gives a short read, which also ends the stream and skips the loop.
    out.resize(static_cast<std::size_t>(in.gcount()));
    char more[4096];
    // The last block may overshoot max_bytes by up to 4096 bytes, which shows the file is too
    // long.
    while (in && out.size() <= max_bytes) {
        in.read(more, sizeof more);
        out.append(more, static_cast<std::size_t>(in.gcount()));
    }
    // Tests bad, not fail, because reaching the end normally sets the fail bit too.
    if (in.bad() || out.size() > max_bytes) {
        if (why) *why = in.bad() ? "cannot read the file" : "over the " + limit_text(max_bytes) + " limit";
        out.clear();
        return false;
    }
    return true;
}

}  // namespace hs

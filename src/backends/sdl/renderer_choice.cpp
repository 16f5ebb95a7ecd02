/*
 * Finds a graphics device by the names of device nodes alone, opening none.
 */
#include "backends/sdl/renderer_choice.h"

#include <filesystem>

namespace hs::sdl {

namespace fs = std::filesystem;

bool has_gpu_device(const std::string& dev) {
    std::error_code ec;
    if (fs::exists(fs::path(dev) / "nvidia0", ec)) return true;
    // A missing or unreadable dri directory sets ec, which ends the loop instead of throwing.
    for (auto it = fs::directory_iterator(fs::path(dev) / "dri", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return false;
}

}  // namespace hs::sdl

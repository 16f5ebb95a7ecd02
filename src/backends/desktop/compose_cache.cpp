#include "backends/desktop/compose_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace hs::desktop {

namespace fs = std::filesystem;

#ifndef __EMSCRIPTEN__
namespace {

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace
#endif

ComposeCache::ComposeCache(const std::string& cache_dir) {
#ifdef __EMSCRIPTEN__
    (void)cache_dir;
    return;  // no X display in the browser
#else
    if (cache_dir.empty() || std::getenv("XCOMPOSECACHE")) return;
    // libX11's own places: the player's folder, and the system-wide one it reads first.
    if (const char* home = std::getenv("HOME"); home && *home && is_folder(fs::path(home) / ".compose-cache"))
        return;
    if (is_folder("/var/cache/libx11/compose")) return;
    const fs::path dir = fs::path(cache_dir) / "compose";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // libX11 takes only a folder of the user's own that nobody else can write to.
    struct stat st {};
    if (ec || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return;
    if (::setenv("XCOMPOSECACHE", dir.c_str(), 0) != 0) return;
    folder_ = dir.string();
#endif
}

void ComposeCache::restore() {
    if (folder_.empty()) return;
    ::unsetenv("XCOMPOSECACHE");
    folder_.clear();
}

}  // namespace hs::desktop

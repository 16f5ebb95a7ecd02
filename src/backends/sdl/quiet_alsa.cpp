#include "backends/sdl/quiet_alsa.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace hs::sdl {

#ifndef __EMSCRIPTEN__
namespace {

using ErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                              ...);
using SetHandler = int (*)(ErrorHandler);

void ignore(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// Loaded by name, as SDL itself loads it: the game does not link ALSA. The library stays
// loaded, so the handler holds when SDL opens the same library later.
void quiet_alsa() {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(ignore);
}
#else
void quiet_alsa() {}  // a browser has no ALSA, and loads no libraries by name
#endif

}  // namespace hs::sdl

#include "backends/web/name_prompt.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// A coarse pointer and no fine one: a phone or a tablet without a mouse.
EM_JS(int, page_touch_only, (), {
    return window.matchMedia("(pointer: coarse)").matches && !window.matchMedia("(any-pointer: fine)").matches ? 1 : 0;
});

// window.prompt with the current name; the answer as UTF-8 into out (cut at a whole character),
// its length, or -1 when cancelled.
EM_JS(int, page_prompt_name, (const char* title, const char* current, char* out, int capacity), {
    var answer = window.prompt(UTF8ToString(title), UTF8ToString(current));
    if (answer === null) return -1;
    return stringToUTF8(answer, out, capacity);
});

namespace hs::web {

bool touch_only_page() { return page_touch_only() != 0; }

bool prompt_name(std::string_view title, std::string_view current, std::string& typed) {
    char answer[512];  // far more than the longest name takes: a longer answer is refused anyway
    int n = page_prompt_name(std::string(title).c_str(), std::string(current).c_str(), answer, sizeof answer);
    if (n < 0) return false;
    typed.assign(answer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace hs::web
#endif

/*
 * Loads libcurl at run time and fills a table of function pointers by name. The first call to
 * curl_library does the work in a static initializer; later calls return the same table or the
 * same error, so a failed load is not tried again.
 */
#include "backends/desktop/curl_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace hs::desktop {

namespace {

// Set as soon as dlopen succeeds, so it stays true even when a call is missing or the start fails.
bool g_opened = false;

// Opens the library and finds every call; the reason when it cannot.
std::string open_curl(CurlLibrary& lib) {
    // The soname of Debian's libcurl4 (either TLS flavour); never closed, as curl asks.
    void* so = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!so) {
        const char* why = dlerror();
        return std::string("cannot open libcurl: ") + (why ? why : "not found");
    }
    g_opened = true;
    std::string missing;
    // Casts to the type of the pointer it is given and gathers the names not found, so one message
    // lists them together, as in "curl_multi_init, curl_easy_init".
    auto find = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(so, name));
        if (!fn) missing += missing.empty() ? name : std::string(", ") + name;
    };
    CURLcode (*global_init)(long) = nullptr;
    find(global_init, "curl_global_init");
    find(lib.multi_init, "curl_multi_init");
    find(lib.multi_cleanup, "curl_multi_cleanup");
    find(lib.multi_add_handle, "curl_multi_add_handle");
    find(lib.multi_remove_handle, "curl_multi_remove_handle");
    find(lib.multi_perform, "curl_multi_perform");
    find(lib.multi_info_read, "curl_multi_info_read");
    find(lib.easy_init, "curl_easy_init");
    find(lib.easy_cleanup, "curl_easy_cleanup");
    find(lib.easy_setopt, "curl_easy_setopt");
    find(lib.easy_getinfo, "curl_easy_getinfo");
    find(lib.easy_strerror, "curl_easy_strerror");
    find(lib.slist_append, "curl_slist_append");
    find(lib.slist_free_all, "curl_slist_free_all");
    // Tested before global_init is called, since that pointer may itself be null.
    if (!missing.empty()) return "libcurl lacks " + missing;
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return "libcurl did not start";
    return {};
}

}  // namespace

const CurlLibrary* curl_library(std::string* error) {
    static CurlLibrary lib{};
    static const std::string problem = open_curl(lib);
    if (!problem.empty()) {
        if (error) *error = problem;
        return nullptr;
    }
    return &lib;
}

bool curl_library_opened() { return g_opened; }

}  // namespace hs::desktop

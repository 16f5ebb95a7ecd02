/*
 * Keeps one scratch folder per process, made on the first request and deleted by an exit handler,
 * beside a log sink that discards its input and a check that prints to stderr before aborting.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/log.h"

namespace hs::fuzz {

void quiet_logs() {
    hs::set_log_sink([](hs::LogLevel, const std::string&) {});
}

namespace {
std::string g_scratch;
void remove_scratch() {
    std::error_code ec;
    if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ec);
}
}  // namespace

const std::string& scratch_dir() {
    if (g_scratch.empty()) {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
        // then holds the folder's real name.
        std::string tmpl = (base / "henstorm-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("henstorm fuzz: mkdtemp");
            std::abort();
        }
        g_scratch = tmpl;
        std::atexit(remove_scratch);
    }
    return g_scratch;
}

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace hs::fuzz

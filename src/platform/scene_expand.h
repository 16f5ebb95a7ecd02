// Compact forms in scene files. An object entry {"expand": "Name", ...} stands for the
// ordinary entries that the expander registered under Name makes of it; the reader expands
// such entries when it parses a file, before it checks the file's shape, so what it builds
// is exactly what the long form would have built. The engine knows no expander of its own:
// the game registers them.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace hs {

struct ExpandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ExpandContext {
public:
    explicit ExpandContext(std::string content_dir, std::string file = {})
        : content_dir_(std::move(content_dir)), file_(std::move(file)) {}
    // The file being read, as the reader named it ("" when it gave none).
    const std::string& file() const { return file_; }
    // Path of the entry's parent from the file's top-level objects ("" at the top).
    const std::string& parent_path() const { return parent_path_; }
    void set_parent_path(std::string path) { parent_path_ = std::move(path); }
    // A JSON data file inside the content folder ("levels/paths.json"), read once per
    // context. Throws ExpandError when it is missing, malformed or names a place outside.
    const nlohmann::json& data(std::string_view relative);

private:
    std::string content_dir_;
    std::string file_;
    std::string parent_path_;
    std::map<std::string, nlohmann::json, std::less<>> files_;
};

// Work done a part at a time, so a large expansion can be spread over several frames: a
// coroutine that says `co_yield next_part;` between parts and `co_return`s its result.
// Such a coroutine is marked HS_IN_PARTS: clang 14 cannot build one with both the undefined-
// behaviour sanitizer and the fuzzers' coverage ("Cannot represent a difference across
// sections"), so these go without coverage.
#if defined(__clang__)
#define HS_IN_PARTS __attribute__((no_sanitize("coverage")))
#else
#define HS_IN_PARTS
#endif
struct NextPart {};
inline constexpr NextPart next_part{};

template <class T>
class Steps {
public:
    struct promise_type {
        T value{};
        std::exception_ptr fault;
        Steps get_return_object() { return Steps(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(NextPart) noexcept { return {}; }
        void return_value(T v) { value = std::move(v); }
        void unhandled_exception() { fault = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Steps(Steps&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Steps& operator=(Steps&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;
    ~Steps() {
        if (h_) h_.destroy();
    }

    // Does the next part; true once the work is finished. A fault thrown inside is thrown here.
    bool step() {
        if (!h_.done()) h_.resume();
        if (h_.done() && h_.promise().fault) std::rethrow_exception(std::exchange(h_.promise().fault, {}));
        return h_.done();
    }
    T& result() { return h_.promise().value; }
    // Every part at once.
    T run() {
        while (!step()) {
        }
        return std::move(result());
    }

private:
    explicit Steps(Handle h) : h_(h) {}
    Handle h_;
};

// Takes the compact entry, gives back a list of ordinary entries (which may hold further
// compact entries among their children). Throws ExpandError on a fault in the entry.
using SceneExpander = std::function<nlohmann::json(const nlohmann::json& entry, ExpandContext& ctx)>;
// The same made a part at a time (a large entry's groups, say). The entry and the context
// outlive the steps.
using SceneExpanderInParts =
    std::function<Steps<nlohmann::json>(const nlohmann::json& entry, ExpandContext& ctx)>;

// Registers (or replaces) the expander for entries {"expand": name, ...}.
void register_scene_expander(std::string name, SceneExpander expander);
void register_scene_expander_in_parts(std::string name, SceneExpanderInParts expander);

// Expands, in place, every compact entry of a list of object entries and of their children.
// False with "path: message" in `error` on a fault.
bool expand_scene_entries(nlohmann::json& entries, ExpandContext& ctx, std::string& error);
// The same a part at a time: each step expands one compact entry or one part of one. The
// list, the context and `error` outlive the steps.
Steps<bool> expand_scene_entries_in_parts(nlohmann::json& entries, ExpandContext& ctx, std::string& error);

}  // namespace hs

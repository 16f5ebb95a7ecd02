/*
 * Parses JSON text into a value tree through the library's event interface, refusing input nested
 * too deeply while it is still being read. LimitedSax stands between parser and tree builder:
 * openings pass a depth check first, and a false return ends the parse. The reason collects in its
 * error text, which parse_json hands to the caller.
 */
#include "platform/json_text.h"

namespace hs {

namespace {

using nlohmann::json;

// The library's tree builder with a depth count in front of it.
class LimitedSax {
public:
    LimitedSax(json& out, int max_depth) : dom_(out, false), max_depth_(max_depth) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
    bool string(json::string_t& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
    bool key(json::string_t& v) {
        // Kept after its object closes, so an error names the last key read before it, not
        // necessarily the enclosing one.
        last_key_ = v;
        return dom_.key(v);
    }
    bool end_object() { return --depth_, dom_.end_object(); }
    bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
    bool end_array() { return --depth_, dom_.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        // The library's text without its "[json.exception.parse_error.101] " tag.
        std::string what = e.what();
        if (what.size() > 1 && what[0] == '[' && what.find("] ") != std::string::npos)
            what = what.substr(what.find("] ") + 2);
        error = last_key_.empty() ? what : what + " (after \"" + last_key_ + "\")";
        return false;
    }

    std::string error;

private:
    bool enter() {
        // Objects and arrays share one count: with a limit of 2, [[1]] passes and the third
        // bracket of [[[1]]] is refused.
        if (++depth_ <= max_depth_) return true;
        error = "nested deeper than " + std::to_string(max_depth_) + " levels";
        if (!last_key_.empty()) error += " (in \"" + last_key_ + "\")";
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::string last_key_;
    int max_depth_;
    int depth_ = 0;
};

}  // namespace

bool parse_json(std::string_view text, json& out, std::string& error, int max_depth) {
    out = nullptr;
    json parsed;
    LimitedSax sax(parsed, max_depth);
    bool ok = false;
    try {
        ok = json::sax_parse(text.begin(), text.end(), &sax);
    } catch (const json::exception& e) {
        sax.error = e.what();
    }
    if (!ok) {
        error = sax.error.empty() ? "not valid JSON" : sax.error;
        return false;
    }
    // The tree is built aside and moved over only on success, so a failed parse never leaves half
    // a value in out.
    out = std::move(parsed);
    return true;
}

}  // namespace hs

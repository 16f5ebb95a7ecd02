// Parsing JSON from files and command lines with a nesting limit. Copying, printing and reading a
// value recurse through it, so a deeply nested input is refused here instead of overflowing the
// stack later. Numbers too large for a double are errors as well.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace hs {

// Parses `text` into `out`; false with the reason in `error` (and `out` left null).
bool parse_json(std::string_view text, nlohmann::json& out, std::string& error, int max_depth = 64);

}  // namespace hs

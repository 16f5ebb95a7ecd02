// Text that came from outside the game (a promoted game's name, anything a host or server sent)
// is bounded before it is shown: valid UTF-8, no control characters, a few lines of a few
// characters, cut with an ellipsis. Laying out a bounded text is then as cheap as the game's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hs {

// At most max_chars characters on at most max_lines lines. Bytes that are no UTF-8 become
// U+FFFD, tabs become spaces, other control characters go; a cut text ends in "…".
std::string bounded_text(std::string_view text, std::size_t max_chars, std::size_t max_lines);

}  // namespace hs

// Reading a content file with a size limit checked before a byte is read: a huge file is an
// error naming it, never seconds of the game thread in a parser or an image loader.
#pragma once

#include <cstddef>
#include <string>

namespace hs {

// Far above what the game ships (its largest scene is about 21 KB, its largest SVG 16 KB, a sound
// recipe a few KB) and far below what would stall start-up.
inline constexpr std::size_t kMaxDataFileBytes = 4u << 20;  // scenes, templates, levels, animators
inline constexpr std::size_t kMaxArtFileBytes = 1u << 20;   // one SVG
inline constexpr std::size_t kMaxFontFileBytes = 64u << 20; // a CJK font (WenQuanYi Micro Hei is 5 MB)

// The whole file into out if it is a readable regular file of at most max_bytes; otherwise
// false, with why ("cannot read the file", "52428800 bytes, over the 4 MiB limit").
bool read_content_file(const std::string& path, std::size_t max_bytes, std::string& out, std::string* why);
// The size check alone: false (with why) for a file that is missing or over max_bytes.
bool content_file_fits(const std::string& path, std::size_t max_bytes, std::string* why);

}  // namespace hs

// The game's sound synthesiser: every effect and music track is rendered at start-up from a small
// recipe in content/sounds/*.json. No audio file is loaded or shipped.
//
// A recipe holds a "name", a "length" in seconds (the clip is exactly round(length × rate) samples),
// an optional "loop" flag, a master "gain" (peak level as a fraction of full scale) and a "seed"
// for noise. Sound comes from either or both of:
//   "voices":  free voices, each one note with its own start time (effects);
//   "tempo" + "instruments" + "patterns" + "sequence": step-sequenced music.
// A voice (or instrument layer) is a waveform ("square" with "duty", "saw", "triangle", "sine",
// "noise") with an ADSR envelope, a pitch slide, vibrato, arpeggio steps, one-pole filters and an
// echo send. The field reference is content/sounds/README.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hs {

// One rendered clip: mono 16-bit samples.
struct AudioClipData {
    std::string name;
    int sample_rate = 44100;
    std::vector<int16_t> samples;
    bool loop = false;   // the clip is meant to repeat; its end joins its start without a click
    double length = 0;   // seconds, as declared by the recipe
};

// Either a clip, or an error naming the file and the field at fault.
struct SynthResult {
    std::optional<AudioClipData> clip;
    std::string error;
};

// Parses one recipe and renders it. Never throws: malformed input comes back as an error.
SynthResult render_recipe(std::string_view json_text, std::string_view file_name, int sample_rate = 44100);

// Renders every *.json in a folder, sorted by file name. Recipes that fail are logged and skipped.
std::vector<AudioClipData> render_folder(const std::string& dir, int sample_rate = 44100);

}  // namespace hs

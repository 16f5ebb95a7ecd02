// The game's sound synthesiser: every effect and music track is rendered at start-up from a small
// recipe in content/sounds/*.json. No audio file is loaded or shipped.
//
// Recipe fields (times in seconds, pitches in Hz or as note names "C4", "F#3", "Bb2"; A4 = 440 Hz):
//   name, length      the clip's name and exact length: round(length × rate) samples; a looping
//                     track's length must equal its sequence
//   about             a note for the reader, ignored
//   loop              the clip repeats: whatever rings past the end is mixed back into the start
//   gain              peak level as a fraction of full scale (0.8); the mix is normalised to it
//   seed              noise seed (1); the same recipe always renders the same samples
//   echo              {delay, feedback}: a feedback delay fed by each voice's "echo" send
//   voices            effects: a list of voices, each a layer plus "start" and "duration" (held time)
//   tempo, steps_per_beat, instruments, patterns, sequence
//                     music: instruments are a layer or {"layers": [...]} with "gate" (how much of
//                     the last held step sounds); a pattern maps instrument names ("lead", or "lead.2"
//                     for a second line) to steps: a note or chord "C4+E4+G4", "x" (a hit at each
//                     layer's own freq), "." rest, "-" hold, "|" ignored; shorter lines repeat. The
//                     sequence lists patterns, or lists of patterns played together.
// A layer: wave (square, saw, triangle, sine, noise), duty (square), freq, freq_end or slide
// (semitones) over slide_time, transpose, fixed (ignore the played note), vibrato {rate, depth in
// semitones, delay}, arp {steps in semitones, rate in steps per second}, env {attack, decay, sustain,
// release}, gain, lowpass (with lowpass_end for a sweep), highpass, echo (send, 0..1). Noise with a
// freq is sample-and-hold noise at that rate; without one it is white.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hs {

// Changes whenever the same recipe would render different samples, so cached clips are redone.
inline constexpr std::string_view kSynthVersion = "synth-2";

// One rendered clip: mono 16-bit samples.
struct AudioClipData {
    std::string name;
    int sample_rate = 44100;
    std::vector<int16_t> samples;
    bool loop = false;  // the clip is meant to repeat; its end joins its start without a click
    double length = 0;  // seconds, as declared by the recipe
};

// Either a clip, or an error naming the file and the field at fault.
struct SynthResult {
    std::optional<AudioClipData> clip;
    std::string error;
};

// Parses one recipe and renders it. Never throws: malformed input comes back as an error.
SynthResult render_recipe(std::string_view json_text, std::string_view file_name, int sample_rate = 44100);

// One recipe rendered a slice at a time, for a platform without threads that spreads the work
// over frames: the same samples (or the same error) as render_recipe. Never throws.
//
//     SynthJob job(text, "song.json");
//     while (!job.step(44100)) { ... next frame ... }
//     SynthResult r = job.take();
class SynthJob {
public:
    SynthJob(std::string_view json_text, std::string_view file_name, int sample_rate = 44100);
    ~SynthJob();
    SynthJob(SynthJob&&) noexcept;
    SynthJob& operator=(SynthJob&&) noexcept;
    // Renders about `voice_samples` more samples of voices (each layer of each note counts; a
    // note is never split), or once all are in, finishes that many samples (at least 4,096) of
    // the mix; true once the clip, or an error, is there.
    bool step(double voice_samples);
    bool done() const;
    // The clip or the error, once done.
    SynthResult take();

private:
    struct State;
    template <typename F>
    void guard(F&& work);
    std::unique_ptr<State> s_;
};

// Renders every *.json in a folder, sorted by file name. Recipes that fail are logged and skipped.
std::vector<AudioClipData> render_folder(const std::string& dir, int sample_rate = 44100);

}  // namespace hs

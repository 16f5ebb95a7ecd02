// Renders every sound recipe to a 16-bit mono WAV file, for listening and inspection.
// Build by hand from the repository root, then run it:
//   g++ -std=c++20 -O2 -Isrc tools/render_sounds.cpp src/platform/synth.cpp src/platform/log.cpp \
//       src/platform/json_text.cpp -o rs
//   ./rs [content/sounds] [out_dir] [rate]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/synth.h"
#include "wav_file.h"

namespace {

using hs::tools::write_wav;


}  // namespace

int main(int argc, char** argv) {
    const std::string in_dir = argc > 1 ? argv[1] : "content/sounds";
    const std::string out_dir = argc > 2 ? argv[2] : "build/sounds";
    const int rate = argc > 3 ? std::stoi(argv[3]) : 44100;
    std::filesystem::create_directories(out_dir);
    auto t0 = std::chrono::steady_clock::now();
    auto clips = hs::render_folder(in_dir, rate);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    int failed = 0;
    for (const auto& clip : clips) {
        int peak = 0;
        for (int16_t s : clip.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        std::string path = out_dir + "/" + clip.name + ".wav";
        if (!write_wav(path, clip.samples, clip.sample_rate)) failed++;
        std::printf("%-18s %7.3f s %8zu samples peak %5d%s\n", clip.name.c_str(), clip.length,
                    clip.samples.size(), peak, clip.loop ? "  loop" : "");
    }
    std::printf("%zu clips rendered in %.0f ms into %s\n", clips.size(), ms, out_dir.c_str());
    return failed ? 1 : 0;
}

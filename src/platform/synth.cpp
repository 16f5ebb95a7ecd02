#include "platform/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <type_traits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/random.h"

namespace hs {

namespace {

using nlohmann::json;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kControlStep = 16;  // pitch and filter cutoffs are updated every this many samples
// Limits that keep a hostile or mistaken recipe from hanging start-up or exhausting memory.
constexpr int kMaxDepth = 16;                 // JSON nesting; a real recipe needs four
constexpr std::size_t kMaxNotes = 50000;      // notes in one recipe
constexpr double kMaxRenderSeconds = 1200;    // voice-seconds rendered, all layers of all notes summed
constexpr int kMaxRelease = 30;               // seconds, the longest envelope release
constexpr std::size_t kMaxChord = 16;         // notes sounding together on one pattern line
constexpr double kMaxMusic = 300;             // seconds, the longest sequence
constexpr std::size_t kMaxCells = 1000000;    // pattern steps read, all lines of all entries summed

// A fault in a recipe: the field's path ("voices[2].env.attack") and what is wrong with it.
struct RecipeError {
    std::string field, message;
};
[[noreturn]] void fail(std::string field, std::string message) {
    throw RecipeError{std::move(field), std::move(message)};
}

// Semitones above A4 (440 Hz) of a note name such as "C4", "F#3" or "Bb2".
std::optional<double> note_semitones(std::string_view s) {
    static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') return std::nullopt;
    int semis = kSteps[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#')
        semis++, i++;
    else if (s[i] == 'b')
        semis--, i++;
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '8') return std::nullopt;
    return semis + 12 * (s[i] - '0' + 1) - 69.0;
}
double semis_to_hz(double semis) { return 440.0 * std::exp2(semis / 12.0); }

// One JSON object of a recipe, read field by field with range checks and its path for errors.
class Fields {
public:
    Fields(const json& j, std::string path) : j_(j), path_(std::move(path)) {
        if (!j.is_object()) fail(path_.empty() ? "(recipe)" : path_, "must be an object");
    }
    std::string at(std::string_view key) const {
        return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    }
    const json* get(const char* key) const {
        auto it = j_.find(key);
        return it == j_.end() ? nullptr : &*it;
    }
    void only(std::initializer_list<const char*> allowed) const {
        for (const auto& item : j_.items()) {
            const std::string& key = item.key();
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
                fail(at(key), "unknown field");
        }
    }
    double num(const char* key, double def, double lo, double hi) const {
        const json* v = get(key);
        if (!v) return def;
        if (!v->is_number()) fail(at(key), "must be a number");
        double d = v->get<double>();
        if (!(d >= lo && d <= hi)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%g is out of range [%g, %g]", d, lo, hi);
            fail(at(key), buf);
        }
        return d;
    }
    double required(const char* key, double lo, double hi) const {
        if (!get(key)) fail(at(key), "is missing");
        return num(key, 0, lo, hi);
    }
    bool flag(const char* key, bool def) const {
        const json* v = get(key);
        if (v && !v->is_boolean()) fail(at(key), "must be true or false");
        return v ? v->get<bool>() : def;
    }
    // A frequency in Hz, or a note name; 0 when absent.
    double freq(const char* key) const {
        const json* v = get(key);
        if (v && v->is_string()) {
            auto semis = note_semitones(v->get<std::string>());
            if (!semis) fail(at(key), "unknown note '" + v->get<std::string>() + "'");
            return semis_to_hz(*semis);
        }
        return num(key, 0, 1, 20000);
    }
    Fields sub(const char* key) const { return Fields(*get(key), at(key)); }

private:
    const json& j_;
    std::string path_;
};

enum class Wave { Square, Saw, Triangle, Sine, Noise };

// One oscillator with its envelope, pitch motion and filters: a free voice or one layer of an instrument.
struct Layer {
    Wave wave = Wave::Square;
    double duty = 0.5;
    double freq = 0;        // Hz; 0 = not set (white noise for a noise layer)
    bool fixed = false;     // in an instrument: keep its own freq whatever note is played
    double transpose = 0;   // semitones
    double slide = 0;       // semitones reached after slide_time
    double slide_time = 0;  // 0 = over the note's gate
    double vib_rate = 0, vib_depth = 0, vib_delay = 0;
    std::vector<double> arp;  // semitone offsets, cycled at arp_rate steps per second
    double arp_rate = 0;
    double attack = 0.002, decay = 0.05, sustain = 1, release = 0.05;
    double gain = 1;
    double lowpass = 0, lowpass_end = 0, highpass = 0;
    double echo = 0;  // send to the recipe's echo
};

#define HS_LAYER_FIELDS                                                                                \
    "wave", "duty", "freq", "freq_end", "fixed", "transpose", "slide", "slide_time", "vibrato", "arp", \
        "env", "gain", "lowpass", "lowpass_end", "highpass", "echo"

Layer parse_layer(const Fields& f) {
    Layer l;
    const json* w = f.get("wave");
    if (!w) fail(f.at("wave"), "is missing");
    static const std::map<std::string, Wave> kWaves = {{"square", Wave::Square},
                                                       {"saw", Wave::Saw},
                                                       {"triangle", Wave::Triangle},
                                                       {"sine", Wave::Sine},
                                                       {"noise", Wave::Noise}};
    auto it = w->is_string() ? kWaves.find(w->get<std::string>()) : kWaves.end();
    if (it == kWaves.end()) fail(f.at("wave"), "unknown waveform " + w->dump());
    l.wave = it->second;
    l.duty = f.num("duty", 0.5, 0.01, 0.99);
    l.freq = f.freq("freq");
    l.fixed = f.flag("fixed", false);
    l.transpose = f.num("transpose", 0, -48, 48);
    l.slide = f.num("slide", 0, -96, 96);
    if (f.get("freq_end")) {
        if (f.get("slide")) fail(f.at("freq_end"), "give either freq_end or slide, not both");
        if (l.freq <= 0) fail(f.at("freq_end"), "needs freq");
        l.slide = 12.0 * std::log2(f.freq("freq_end") / l.freq);
    }
    l.slide_time = f.num("slide_time", 0, 0, 60);
    if (f.get("vibrato")) {
        Fields v = f.sub("vibrato");
        v.only({"rate", "depth", "delay"});
        l.vib_rate = v.required("rate", 0, 60);
        l.vib_depth = v.required("depth", 0, 24);
        l.vib_delay = v.num("delay", 0, 0, 60);
    }
    if (f.get("arp")) {
        Fields a = f.sub("arp");
        a.only({"steps", "rate"});
        const json* steps = a.get("steps");
        if (!steps || !steps->is_array() || steps->empty())
            fail(a.at("steps"), "must be a list of semitones");
        for (auto& s : *steps) {
            if (!s.is_number() || std::abs(s.get<double>()) > 48)
                fail(a.at("steps"), "bad semitone " + s.dump());
            l.arp.push_back(s.get<double>());
        }
        l.arp_rate = a.required("rate", 0.1, 200);
    }
    if (f.get("env")) {
        Fields e = f.sub("env");
        e.only({"attack", "decay", "sustain", "release"});
        l.attack = e.num("attack", l.attack, 0, 30);
        l.decay = e.num("decay", l.decay, 0, 30);
        l.sustain = e.num("sustain", l.sustain, 0, 1);
        l.release = e.num("release", l.release, 0, kMaxRelease);
    }
    l.gain = f.num("gain", 1, 0, 4);
    l.lowpass = f.num("lowpass", 0, 10, 20000);
    l.lowpass_end = f.num("lowpass_end", l.lowpass, 10, 20000);
    if (f.get("lowpass_end") && !f.get("lowpass")) fail(f.at("lowpass_end"), "needs lowpass");
    l.highpass = f.num("highpass", 0, 10, 20000);
    l.echo = f.num("echo", 0, 0, 1);
    return l;
}

// One note to render: the layers of a voice or instrument, where it starts and how long it is held.
struct Note {
    const std::vector<Layer>* layers;
    int64_t start;  // sample
    double gate;    // seconds held before the release
    double semis;   // pitch played, semitones above A4; NAN plays each layer at its own freq
};

struct Instrument {
    std::vector<Layer> layers;
    double gate = 1;  // fraction of the last held step that sounds
};

struct Recipe {
    std::string name;
    double length = 0, gain = 0.8;
    bool loop = false;
    uint64_t seed = 1;
    double echo_delay = 0.25, echo_feedback = 0.35;
    std::vector<std::vector<Layer>> voices;  // storage the notes point into
    std::map<std::string, Instrument> instruments;
    std::vector<Note> notes;
};

// `where` names the field (a string, or a function making one only when it is needed).
template <class Where>
void add_note(Recipe& r, const Where& where, const Note& note) {
    if (r.notes.size() >= kMaxNotes) {
        if constexpr (std::is_invocable_v<Where>)
            fail(where(), "more than " + std::to_string(kMaxNotes) + " notes");
        else
            fail(where, "more than " + std::to_string(kMaxNotes) + " notes");
    }
    r.notes.push_back(note);
}

// Turns one line of a pattern ("C4 - . E4+G4 | x . . .") into notes, repeated to fill `steps`.
void parse_line(Recipe& r, const std::string& path, const std::string& instrument,
                const std::vector<std::string>& tokens, size_t steps, int64_t first_step, double step_s,
                int rate) {
    if (tokens.empty() || steps % tokens.size() != 0)
        fail(path,
             std::to_string(tokens.size()) + " steps do not divide the pattern's " + std::to_string(steps));
    const std::vector<Layer>& layers = r.instruments.at(instrument).layers;
    const double gate = r.instruments.at(instrument).gate;
    size_t open = 0;  // notes of the chord now sounding (the last `open` entries of r.notes)
    for (size_t s = 0; s < steps; ++s) {
        const std::string& t = tokens[s % tokens.size()];
        auto where = [&] { return path + ": step " + std::to_string(s + 1) + " '" + t + "'"; };
        if (t == "-") {
            if (open == 0) fail(where(), "tie without a note before it");
            for (size_t k = 0; k < open; ++k) r.notes[r.notes.size() - 1 - k].gate += step_s;
            continue;
        }
        open = 0;
        if (t == ".") continue;
        int64_t start =
            std::llround(static_cast<double>(first_step + static_cast<int64_t>(s)) * step_s * rate);
        if (t == "x") {
            for (auto& l : layers)
                if (l.wave != Wave::Noise && l.freq <= 0) fail(where(), "'x' needs every layer to have a freq");
            add_note(r, where, {&layers, start, step_s * gate, NAN});
            open = 1;
            continue;
        }
        for (size_t a = 0, b; a <= t.size(); a = b + 1) {
            b = std::min(t.find('+', a), t.size());
            auto semis = note_semitones(std::string_view(t).substr(a, b - a));
            if (!semis) fail(where(), "unknown note");
            if (open == kMaxChord) fail(where(), "more than " + std::to_string(kMaxChord) + " notes in a chord");
            add_note(r, where, {&layers, start, step_s * gate, *semis});
            open++;
        }
    }
}

// Tempo, instruments, patterns and the sequence of patterns.
void parse_music(Recipe& r, const Fields& f, int rate) {
    double tempo = f.required("tempo", 20, 400);
    double step_s = 60.0 / tempo / f.num("steps_per_beat", 4, 1, 16);
    for (const char* key : {"instruments", "patterns", "sequence"})
        if (!f.get(key)) fail(f.at(key), "is missing");
    Fields inst = f.sub("instruments");
    for (auto& [name, value] : f.get("instruments")->items()) {
        Fields i(value, inst.at(name));
        Instrument& instrument = r.instruments[name];
        instrument.gate = i.num("gate", 1, 0.05, 1);
        std::vector<Layer>& layers = instrument.layers;
        if (i.get("layers")) {
            i.only({"layers", "gate"});
            const json& list = *i.get("layers");
            if (!list.is_array() || list.empty()) fail(i.at("layers"), "must be a list of layers");
            for (size_t k = 0; k < list.size(); ++k) {
                Fields lf(list[k], i.at("layers") + "[" + std::to_string(k) + "]");
                lf.only({HS_LAYER_FIELDS});
                layers.push_back(parse_layer(lf));
            }
        } else {
            i.only({HS_LAYER_FIELDS, "gate"});
            layers.push_back(parse_layer(i));
        }
    }
    Fields pats = f.sub("patterns");
    const json& seq = *f.get("sequence");
    if (!seq.is_array() || seq.empty()) fail(f.at("sequence"), "must be a list of pattern names");
    int64_t step = 0;
    size_t cells = 0;
    for (size_t k = 0; k < seq.size(); ++k) {
        // An entry is a pattern, or a list of patterns played together (chords, drums, melody).
        std::string where = f.at("sequence") + "[" + std::to_string(k) + "]";
        const json entry = seq[k].is_array() ? seq[k] : json::array({seq[k]});
        struct Line {
            std::string path, instrument;
            std::vector<std::string> tokens;
        };
        std::vector<Line> lines;
        size_t steps = 0;  // as long as its longest line; shorter lines repeat
        size_t read = 0;   // steps written out in this entry's lines
        for (const json& pname : entry) {
            if (!pname.is_string() || !pats.get(pname.get<std::string>().c_str()))
                fail(where, "no such pattern " + pname.dump());
            Fields p = pats.sub(pname.get<std::string>().c_str());
            for (auto& [channel, text] : pats.get(pname.get<std::string>().c_str())->items()) {
                Line line{p.at(channel), channel.substr(0, channel.find('.')), {}};
                if (!text.is_string()) fail(line.path, "must be a string of steps");
                if (!r.instruments.count(line.instrument))
                    fail(line.path, "no such instrument '" + line.instrument + "'");
                std::istringstream in(text.get<std::string>());
                for (std::string t; in >> t;)
                    if (t != "|") line.tokens.push_back(t);
                steps = std::max(steps, line.tokens.size());
                read += line.tokens.size();
                if (cells + read > kMaxCells)
                    fail(where, "more than " + std::to_string(kMaxCells) + " pattern steps in all");
                lines.push_back(std::move(line));
            }
        }
        cells += lines.size() * steps;
        if (cells > kMaxCells) fail(where, "more than " + std::to_string(kMaxCells) + " pattern steps in all");
        if (static_cast<double>(step + static_cast<int64_t>(steps)) * step_s > kMaxMusic + 0.0005) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "the sequence runs longer than %.0f s", kMaxMusic);
            fail(where, buf);
        }
        for (const Line& line : lines)
            parse_line(r, line.path, line.instrument, line.tokens, steps, step, step_s, rate);
        step += static_cast<int64_t>(steps);
    }
    double music_s = step * step_s;
    if (r.loop && std::abs(music_s - r.length) > 0.0005) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%.4f s does not match the sequence's %lld steps (%.4f s)", r.length,
                      static_cast<long long>(step), music_s);
        fail("length", buf);
    }
}

Recipe parse_recipe(const json& j, int rate) {
    Fields f(j, "");
    f.only({"name", "about", "length", "loop", "gain", "seed", "echo", "voices", "tempo", "steps_per_beat",
            "instruments", "patterns", "sequence"});
    Recipe r;
    const json* name = f.get("name");
    if (!name || !name->is_string() || name->get<std::string>().empty())
        fail("name", "must be a non-empty string");
    r.name = name->get<std::string>();
    r.length = f.required("length", 0.001, 300);
    r.loop = f.flag("loop", false);
    r.gain = f.num("gain", 0.8, 0.01, 1);
    r.seed = static_cast<uint64_t>(f.num("seed", 1, 0, 4294967295.0));
    if (f.get("echo")) {
        Fields e = f.sub("echo");
        e.only({"delay", "feedback"});
        r.echo_delay = e.required("delay", 0.01, 2);
        r.echo_feedback = e.num("feedback", r.echo_feedback, 0, 0.9);
    }
    if (const json* voices = f.get("voices")) {
        if (!voices->is_array()) fail("voices", "must be a list");
        r.voices.reserve(voices->size());
        for (size_t k = 0; k < voices->size(); ++k) {
            Fields v((*voices)[k], "voices[" + std::to_string(k) + "]");
            v.only({HS_LAYER_FIELDS, "start", "duration"});
            Layer l = parse_layer(v);
            if (l.wave != Wave::Noise && l.freq <= 0) fail(v.at("freq"), "is missing");
            double start = v.num("start", 0, 0, 300);
            double gate = v.required("duration", 0.0005, 300);
            r.voices.push_back({l});
            add_note(r, v.at("start"), {&r.voices.back(), std::llround(start * rate), gate, NAN});
        }
    }
    if (f.get("tempo") || f.get("patterns") || f.get("sequence") || f.get("instruments"))
        parse_music(r, f, rate);
    if (r.notes.empty()) fail("voices", "the recipe plays nothing");
    return r;
}

// PolyBLEP correction for a step of height 2 at phase 0, for a naive oscillator at phase p, increment dt.
double blep(double p, double dt) {
    if (p < dt) return p / dt * 2 - p * p / (dt * dt) - 1;
    if (p > 1 - dt) {
        double x = (p - 1) / dt;
        return x * x + x * 2 + 1;
    }
    return 0;
}

double envelope(const Layer& l, double t, double gate, double attack, double release) {
    auto held = [&](double u) {
        if (u < attack) return u / attack;
        if (u < attack + l.decay) return 1 - (1 - l.sustain) * (u - attack) / l.decay;
        return l.sustain;
    };
    if (t < gate) return held(t);
    return std::max(0.0, held(gate) * (1 - (t - gate) / release));
}

// Adds one layer of one note into the dry and echo buses, growing them as needed; nothing at or
// after sample `end` is rendered (a one-shot's cut).
// How many samples one layer of one note renders.
int64_t layer_samples(const Layer& l, const Note& n, int rate, int64_t end) {
    const double attack = std::max(l.attack, 0.001), release = std::max(l.release, 0.002);
    const double gate = std::min(n.gate, 300.0);
    // A percussive envelope (no sustain) is silent once its decay is over: stop rendering there.
    double sounding = gate + release;
    if (l.sustain == 0 && gate >= attack + l.decay) sounding = attack + l.decay;
    return std::min(static_cast<int64_t>(std::ceil(sounding * rate)), end - n.start);
}

void render_layer(const Layer& l, const Note& n, uint64_t seed, int rate, int64_t end,
                  std::vector<float>& dry, std::vector<float>& wet) {
    const double attack = std::max(l.attack, 0.001), release = std::max(l.release, 0.002);
    const double gate = std::min(n.gate, 300.0);
    const int64_t count = layer_samples(l, n, rate, end);
    if (count <= 0) return;
    if (n.start + count > static_cast<int64_t>(dry.size())) {
        dry.resize(n.start + count, 0.0f);
        wet.resize(n.start + count, 0.0f);
    }
    const double base = (std::isnan(n.semis) || l.fixed) ? l.freq * std::exp2(l.transpose / 12)
                                                         : semis_to_hz(n.semis + l.transpose);
    const bool white = l.wave == Wave::Noise && base <= 0;
    const double slide_time = l.slide_time > 0 ? l.slide_time : gate;
    Random rng(seed);
    double phase = 0, dt = 0, lp = 0, hp_low = 0, a_lp = 1, a_hp = 0, hold = 0;
    bool wrapped = true;
    for (int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        if (i % kControlStep == 0) {
            double semis = l.slide * std::min(t / slide_time, 1.0);
            if (l.vib_depth > 0 && t > l.vib_delay)
                semis += l.vib_depth * std::sin(kTwoPi * l.vib_rate * (t - l.vib_delay));
            if (!l.arp.empty()) semis += l.arp[static_cast<size_t>(t * l.arp_rate) % l.arp.size()];
            dt = std::min(base * std::exp2(semis / 12) / rate, 0.45);
            if (l.lowpass > 0) {
                double cut =
                    l.lowpass * std::pow(l.lowpass_end / l.lowpass, std::min(t / (gate + release), 1.0));
                a_lp = 1 - std::exp(-kTwoPi * std::min(cut, 0.45 * rate) / rate);
            }
            if (l.highpass > 0) a_hp = 1 - std::exp(-kTwoPi * std::min(l.highpass, 0.45 * rate) / rate);
        }
        double v = 0;
        switch (l.wave) {
            case Wave::Square:
                v = (phase < l.duty ? 1.0 : -1.0) + blep(phase, dt) -
                    blep(phase < l.duty ? phase + 1 - l.duty : phase - l.duty, dt);
                v -= 2 * l.duty - 1;  // keep a narrow pulse free of DC
                break;
            case Wave::Saw:
                v = 2 * phase - 1 - blep(phase, dt);
                break;
            case Wave::Triangle:
                v = 1 - 4 * std::abs((phase < 0.75 ? phase + 0.25 : phase - 0.75) - 0.5);
                break;
            case Wave::Sine:
                v = std::sin(kTwoPi * phase);
                break;
            case Wave::Noise:
                if (white || wrapped) hold = rng.next_u32() / 2147483647.5 - 1;  // sample and hold at freq
                v = hold;
                break;
        }
        phase += dt;
        wrapped = phase >= 1;
        if (wrapped) phase -= 1;
        lp += a_lp * (v - lp);
        v = lp;
        if (l.highpass > 0) {
            hp_low += a_hp * (v - hp_low);
            v -= hp_low;
        }
        v *= envelope(l, t, gate, attack, release) * l.gain;
        dry[n.start + i] += static_cast<float>(v * (1 - l.echo));
        wet[n.start + i] += static_cast<float>(v * l.echo);
    }
}

// A recipe's rendering under way: the notes are mixed into the buses in order, as many a call
// as a budget allows, then the buses are finished into the clip.
struct Render {
    enum Phase { Notes, FindEcho, EchoLine, EchoAdd, MixDown, Mean, Centre, Fade, Peak, Convert, Done };
    const Recipe* recipe = nullptr;
    int rate = 44100;
    size_t n = 0;     // the clip's samples
    int64_t end = 0;  // where voices stop
    std::vector<float> dry, wet;
    size_t next = 0;  // the next note to mix
    int phase = Notes;
    size_t i = 0;     // where the current pass over the samples is
    size_t d = 0;     // the echo's delay in samples
    double acc = 0;   // the pass's running sum or peak, then the mean, then the scale
    std::vector<float> line;
    std::vector<double> mix;
    AudioClipData clip;
};

void begin_render(Render& w) {
    const Recipe& r = *w.recipe;
    const int rate = w.rate;
    w.n = static_cast<size_t>(std::llround(r.length * rate));
    // A loop keeps what rings on past its end (mixed back into its start) for up to the longest
    // release and a second more.
    w.end = static_cast<int64_t>(w.n) + (r.loop ? int64_t{kMaxRelease + 1} * rate : 0);
    // The rendering work, known before any is done: refuse a recipe that would take too long.
    double work = 0;
    for (const Note& note : r.notes)
        for (const Layer& l : *note.layers) work += static_cast<double>(layer_samples(l, note, rate, w.end));
    const double budget = kMaxRenderSeconds * rate;
    if (work > budget) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%.0f s of voices to render, more than the limit of %.0f s", work / rate,
                      kMaxRenderSeconds);
        fail("voices", buf);
    }
    w.dry.assign(w.n, 0.0f);
    w.wet.assign(w.n, 0.0f);
}

// Mixes whole notes until about `samples` voice samples (all layers counted) are done; true
// once every note is in. A note is never split, so the sums are those of one pass.
bool render_notes(Render& w, double samples) {
    const Recipe& r = *w.recipe;
    double done = 0;
    for (; w.next < r.notes.size() && done < samples; ++w.next) {
        const size_t k = w.next;
        const Note& note = r.notes[k];
        const uint64_t seed = r.seed * 0x9E3779B97F4A7C15ULL + k * 131;
        for (size_t li = 0; li < note.layers->size(); ++li) {
            render_layer((*note.layers)[li], note, seed + li, w.rate, w.end, w.dry, w.wet);
            done += static_cast<double>(layer_samples((*note.layers)[li], note, w.rate, w.end));
        }
    }
    return w.next == r.notes.size();
}

// The buses into the clip, in passes over the samples that can each stop after `chunk`
// samples and go on where they stopped: every pass runs in the order of one whole pass, so the
// result is the same however it is cut. True once the clip is in w.clip.
bool finish_step(Render& w, size_t chunk) {
    const Recipe& r = *w.recipe;
    const size_t n = w.n;
    std::vector<float>& dry = w.dry;
    std::vector<float>& wet = w.wet;
    std::vector<double>& mix = w.mix;
    // Runs body(i) for the next indices of the current pass up to `to`; true when the pass is over.
    auto pass = [&](size_t to, auto&& body) {
        const size_t stop = std::min(to, w.i + chunk);
        for (; w.i < stop; ++w.i) body(w.i);
        if (w.i < to) return false;
        w.i = 0;
        ++w.phase;
        return true;
    };
    switch (w.phase) {
        case Render::FindEcho:
            // Echo: a feedback delay on the send bus, run until it has died away.
            for (const size_t stop = std::min(wet.size(), w.i + chunk); w.i < stop; ++w.i)
                if (wet[w.i] != 0) {
                    w.d = std::max<size_t>(1, std::llround(r.echo_delay * w.rate));
                    const int repeats = r.echo_feedback > 0
                                            ? static_cast<int>(std::ceil(std::log(1e-3) / std::log(r.echo_feedback)))
                                            : 1;
                    const size_t total = wet.size() + w.d * repeats;
                    wet.resize(total, 0.0f);
                    dry.resize(total, 0.0f);
                    w.line.assign(total, 0.0f);
                    w.i = w.d;
                    w.phase = Render::EchoLine;
                    return false;
                }
            if (w.i == wet.size()) {
                w.i = 0;
                w.phase = Render::MixDown;
            }
            return false;
        case Render::EchoLine:
            pass(w.line.size(), [&](size_t i) {
                w.line[i] = wet[i - w.d] + static_cast<float>(r.echo_feedback) * w.line[i - w.d];
            });
            return false;
        case Render::EchoAdd:
            if (pass(w.line.size(), [&](size_t i) { dry[i] += w.line[i]; })) w.line = {};
            return false;
        case Render::MixDown:
            // A loop takes back what sounds past its end into its start, so the end joins the
            // start; a one-shot is cut at its length with a short fade so it ends at zero.
            // The mix is written once in order rather than cleared first (what 0 + x is, x is,
            // for every sample that ends up in a clip).
            mix.reserve(n);
            if (pass(dry.size(), [&](size_t i) {
                    if (i < n)
                        mix.push_back(static_cast<double>(dry[i]));
                    else if (r.loop)
                        mix[i % n] += dry[i];
                })) {
                dry = {};
                wet = {};
                if (!(r.loop && n > 0)) w.phase = Render::Fade;
            }
            return false;
        case Render::Mean:
            // A repeating clip carries no DC: a constant offset wastes headroom in the mix and
            // thumps when the loop starts or stops. A constant shift leaves the seam as smooth.
            if (pass(n, [&](size_t i) { w.acc += mix[i]; })) w.acc /= static_cast<double>(n);
            return false;
        case Render::Centre:
            pass(n, [&](size_t i) { mix[i] -= w.acc; });
            return false;
        case Render::Fade:
            if (!r.loop) {
                size_t fade = std::min<size_t>(n, static_cast<size_t>(0.004 * w.rate) + 1);
                for (size_t i = 0; i < fade; ++i) mix[n - 1 - i] *= static_cast<double>(i) / fade;
            }
            w.acc = 0;
            ++w.phase;
            return false;
        case Render::Peak:
            if (pass(n, [&](size_t i) { w.acc = std::max(w.acc, std::abs(mix[i])); })) {
                if (w.acc < 1e-9) fail("voices", "the recipe renders silence");
                // The gain is the peak level; the rest of full scale is headroom, so nothing clips.
                w.acc = r.gain * 0.97 * 32767.0 / w.acc;
                w.clip = AudioClipData{r.name, w.rate, {}, r.loop, r.length};
                w.clip.samples.reserve(n);
            }
            return false;
        case Render::Convert:
            if (pass(n, [&](size_t i) {
                    w.clip.samples.push_back(
                        static_cast<int16_t>(std::clamp<long>(std::lround(mix[i] * w.acc), -32766, 32766)));
                }))
                mix = {};
            return w.phase == Render::Done;
        default:
            return true;
    }
}

// Mixes notes, then finishes the buses, about `samples` samples' worth a call; true once done.
bool render_step(Render& w, double samples) {
    if (w.phase == Render::Notes) {
        if (render_notes(w, samples)) w.phase = Render::FindEcho;
        return false;
    }
    const size_t chunk = samples >= 1e15 ? std::numeric_limits<size_t>::max() / 2
                                         : std::max<size_t>(4096, static_cast<size_t>(samples));
    return finish_step(w, chunk);
}

AudioClipData render(const Recipe& r, int rate) {
    Render w;
    w.recipe = &r;
    w.rate = rate;
    begin_render(w);
    while (!render_step(w, std::numeric_limits<double>::infinity())) {
    }
    return std::move(w.clip);
}

}  // namespace

struct SynthJob::State {
    std::string file;
    Recipe recipe;
    Render render;
    bool begun = false;
    bool done = false;
    SynthResult result;
};

SynthJob::SynthJob(std::string_view json_text, std::string_view file_name, int sample_rate)
    : s_(std::make_unique<State>()) {
    s_->file = std::string(file_name);
    json j;
    std::string why;
    if (!parse_json(json_text, j, why, kMaxDepth)) {
        s_->result.error = s_->file + ": (recipe): not valid JSON (" + why + ")";
        s_->done = true;
        return;
    }
    guard([&] {
        if (sample_rate < 8000 || sample_rate > 192000) fail("sample_rate", "unsupported rate");
        s_->recipe = parse_recipe(j, sample_rate);
        s_->render.recipe = &s_->recipe;
        s_->render.rate = sample_rate;
    });
}

SynthJob::~SynthJob() = default;
SynthJob::SynthJob(SynthJob&&) noexcept = default;
SynthJob& SynthJob::operator=(SynthJob&&) noexcept = default;

// Runs a piece of the work; a fault in the recipe ends the job with its error.
template <typename F>
void SynthJob::guard(F&& work) {
    try {
        work();
    } catch (const RecipeError& e) {
        s_->result.error = s_->file + ": " + e.field + ": " + e.message;
        s_->done = true;
    } catch (const std::exception& e) {
        s_->result.error = s_->file + ": (recipe): " + e.what();
        s_->done = true;
    }
}

bool SynthJob::step(double voice_samples) {
    if (s_->done) return true;
    guard([&] {
        // The buses are made by the first step, not with the recipe's reading: another slice.
        if (!s_->begun) {
            begin_render(s_->render);
            s_->begun = true;
        } else if (render_step(s_->render, voice_samples)) {
            s_->result.clip = std::move(s_->render.clip);
            s_->done = true;
            s_->render = Render{};
        }
    });
    return s_->done;
}

bool SynthJob::done() const { return s_->done; }

SynthResult SynthJob::take() { return std::move(s_->result); }

SynthResult render_recipe(std::string_view json_text, std::string_view file_name, int sample_rate) {
    SynthResult result;
    const std::string file(file_name);
    json j;
    std::string why;
    if (!parse_json(json_text, j, why, kMaxDepth)) {
        result.error = file + ": (recipe): not valid JSON (" + why + ")";
        return result;
    }
    try {
        if (sample_rate < 8000 || sample_rate > 192000) fail("sample_rate", "unsupported rate");
        Recipe r = parse_recipe(j, sample_rate);
        result.clip = render(r, sample_rate);
    } catch (const RecipeError& e) {
        result.error = file + ": " + e.field + ": " + e.message;
    } catch (const std::exception& e) {
        result.error = file + ": (recipe): " + e.what();
    }
    return result;
}

std::vector<AudioClipData> render_folder(const std::string& dir, int sample_rate) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    if (ec) HS_WARN("sounds: cannot read folder %s: %s", dir.c_str(), ec.message().c_str());
    std::sort(files.begin(), files.end());
    std::vector<AudioClipData> clips;
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) {
            HS_WARN("sounds: cannot read %s", path.string().c_str());
            continue;
        }
        std::stringstream text;
        text << in.rdbuf();
        SynthResult r = render_recipe(text.str(), path.filename().string(), sample_rate);
        if (r.clip)
            clips.push_back(std::move(*r.clip));
        else
            HS_WARN("sounds: %s", r.error.c_str());
    }
    return clips;
}

}  // namespace hs

/*
 * Packs a Replay into a compact byte string and unpacks it again. The layout is the header, the
 * events, the state hashes and an 8-byte checksum, with no field tags, so both directions must go
 * through the same fields in the same order. Events are stored as differences: encode and decode
 * each keep last_frame, last_move and the touch tracks, and must update them alike, or everything
 * after the first mismatch is misread. Reader keeps its first error and goes on returning values,
 * so callers test ok() before they rely on what was read.
 */
#include "replay/format.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace replay {

namespace {

constexpr char kMagic[4] = {'H', 'S', 'R', 'P'};
// Both limits are checked on reading, before the string is built, so a damaged length cannot ask
// for a huge allocation.
constexpr std::size_t kMaxText = 4096;           // names, messages
constexpr std::size_t kMaxPrefText = 1u << 20;   // a preference's string
using Kind = hs::HeardInput::Kind;
// This takes Tool to be the last kind. A kind shares its byte with the frame step and has four
// bits, and kMoveSame and kGlide need codes of their own, so Tool's value may be at most 13.
constexpr uint8_t kKinds = static_cast<uint8_t>(Kind::Tool) + 1;
constexpr uint8_t kMoveSame = kKinds;  // a move of the touch the last move moved
constexpr uint8_t kGlide = 15;         // moves of that touch, one a frame, each where the last two point
constexpr float kQuantum = 8;          // touch points are whole eighths (see Input)

// 64-bit FNV-1a: each byte is mixed in before the multiplication, which wraps modulo 2^64 by
// design. Changing either constant makes existing files fail their checksum.
uint64_t fnv1a(const std::byte* p, std::size_t n) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(p[i])) * 0x100000001b3ULL;
    return h;
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that small negative numbers stay short in var. The shift is
// done unsigned because a signed one could overflow.
uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
// The inverse: 3 gives 1 ^ -1, which is -2.
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

int64_t quantize(float v) {
    // llround has no defined result for infinity or NaN, so these become 0. Other values round to
    // the nearest eighth: 0.3 becomes 2 and is read back as 0.25.
    if (!std::isfinite(v)) return 0;
    return static_cast<int64_t>(std::llround(static_cast<double>(v) * kQuantum));
}

// The last two points of each touch id, for predicting the next move.
struct Track {
    int32_t id;
    // In eighths: x and y are the latest point, px and py the one before it.
    int64_t x, y, px, py;
};
Track& track_of(std::vector<Track>& tracks, int32_t id) {
    for (auto& t : tracks)
        if (t.id == id) return t;
    // An id not seen before starts at the origin, on both sides alike. Adding an entry can move
    // the others, so a reference from an earlier call must not be used after this one.
    return tracks.emplace_back(Track{id, 0, 0, 0, 0});
}

// Appends to out. Numbers of fixed width are put down byte by byte, lowest first, so the file does
// not depend on the machine's byte order.
class Writer {
public:
    std::vector<std::byte> out;
    void byte(uint8_t b) { out.push_back(static_cast<std::byte>(b)); }
    void raw(const void* p, std::size_t n) {
        auto* b = static_cast<const std::byte*>(p);
        out.insert(out.end(), b, b + n);
    }
    void u16(uint16_t v) { byte(v & 0xff), byte(v >> 8); }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The bits are copied as they are, so a float comes back exactly, unlike a touch point.
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        u64(v);
    }
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02.
    void var(uint64_t v) {
        while (v >= 0x80) {
            byte(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<uint8_t>(v));
    }
    void svar(int64_t v) { var(zigzag(v)); }
    // The length in bytes comes first and there is no terminator, so a text may contain zero
    // bytes.
    void text(const std::string& s) {
        var(s.size());
        raw(s.data(), s.size());
    }
};

// Reads from a view it does not own, so the bytes must outlive it. Past the end, byte() records
// the fault and returns 0, which lets a sequence of reads run on harmlessly until the caller tests
// ok().
class Reader {
public:
    Reader(std::span<const std::byte> b) : b_(b) {}
    std::string error;
    bool ok() const { return error.empty(); }
    // Keeps the first reason, since later faults usually follow from it. It returns false so that
    // a bool function can fail and return in one statement.
    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }
    std::size_t left() const { return b_.size() - at_; }
    // Has no bounds check of its own: the caller must know that left() is not 0.
    uint8_t peek() const { return static_cast<uint8_t>(b_[at_]); }
    uint8_t byte() {
        if (at_ >= b_.size()) return fail("it ends early"), 0;
        return static_cast<uint8_t>(b_[at_++]);
    }
    uint16_t u16() {
        // Read in its own statement, because the operands of | may be evaluated in either order.
        uint16_t lo = byte();
        return static_cast<uint16_t>(lo | byte() << 8);
    }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(byte()) << (8 * i);
        return v;
    }
    float f32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    double f64() {
        uint64_t v = u64();
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    uint64_t var() {
        uint64_t v = 0;
        // Ten bytes at most. At the end of the data byte() returns 0, which has no continuation
        // bit, so the loop stops there too.
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = byte();
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        return fail("a number runs on too long"), 0;
    }
    int64_t svar() { return unzigzag(var()); }
    int32_t i32(const char* what) {
        int64_t v = svar();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return fail(std::string(what) + " is out of range"), 0;
        return static_cast<int32_t>(v);
    }
    std::string text(std::size_t limit, const char* what) {
        uint64_t n = var();
        if (!ok()) return {};
        // The length is compared with what is left and not added to at_, so a huge value cannot
        // wrap around and pass.
        if (n > limit || n > left()) return fail(std::string(what) + " is too long"), std::string{};
        std::string s(reinterpret_cast<const char*>(b_.data() + at_), n);
        at_ += n;
        return s;
    }
    // A count of things that each take at least one byte.
    std::size_t count(const char* what) {
        uint64_t n = var();
        if (!ok()) return 0;  // after a fault the bytes mean nothing: never size anything by them
        // This ties the count to the file's size, so a caller may reserve memory by it.
        if (n > left()) return fail(std::string("its ") + what + " count is larger than the file"), 0;
        return static_cast<std::size_t>(n);
    }

private:
    std::span<const std::byte> b_;
    std::size_t at_ = 0;
};

void write_summary(Writer& w, const RunSummary& s) {
    w.text(s.level);
    w.text(s.result);
    w.svar(s.score);
    w.f32(s.time);
    w.svar(s.wave);
}

void read_summary(Reader& r, RunSummary& s) {
    s.level = r.text(kMaxText, "the summary's level");
    s.result = r.text(kMaxText, "the summary's result");
    s.score = r.i32("the summary's score");
    s.time = r.f32();
    s.wave = r.i32("the summary's wave");
}

// The first byte holds the kind in its low four bits and the frames since the last event in its
// high four. A high part of 15 means the rest follows: a step of 20 is stored as 15, then 5.
// Events must come in frame order, as the unsigned step would wrap on going back.
void write_event(Writer& w, const Event& e, uint32_t& last_frame, std::vector<Track>& tracks, int32_t& last_move) {
    const uint32_t delta = e.frame - last_frame;
    last_frame = e.frame;
    uint8_t kind = static_cast<uint8_t>(e.kind);
    if (e.kind == Kind::Move && e.id == last_move) kind = kMoveSame;
    w.byte(static_cast<uint8_t>(kind | std::min<uint32_t>(delta, 15) << 4));
    if (delta >= 15) w.var(delta - 15);
    switch (e.kind) {
        case Kind::Down:
        case Kind::Move: {
            if (kind != kMoveSame) w.svar(e.id);
            Track& t = track_of(tracks, e.id);
            const int64_t x = quantize(e.x), y = quantize(e.y);
            if (e.kind == Kind::Down) {
                w.svar(x), w.svar(y);
                // Both points are set to the press, so the first move is predicted to stay where
                // it is.
                t.px = t.x = x, t.py = t.y = y;
            } else {
                // Stores only the miss from steady motion. After x 10 and 14 the guess is 2 * 14 -
                // 10 = 18, so a real 19 is written as 1.
                w.svar(x - (2 * t.x - t.px)), w.svar(y - (2 * t.y - t.py));
                t.px = t.x, t.py = t.y, t.x = x, t.y = y;
                // Set by moves alone: a press by another finger does not change it, and that
                // finger's first move writes its id.
                last_move = e.id;
            }
            break;
        }
        case Kind::Up:
        case Kind::Key:
        case Kind::Navigate:
        case Kind::Cover:
            w.svar(e.id);
            break;
        case Kind::Steer:
            w.f32(e.x), w.f32(e.y);
            break;
        case Kind::Shortcut:
        case Kind::PressShortcut:
        case Kind::Click:
            w.text(e.text);
            break;
        case Kind::Message:
            w.text(e.object), w.text(e.method), w.text(e.text);
            break;
        case Kind::Tool:
            w.svar(e.id), w.text(e.text);
            break;
        case Kind::Back:
        case Kind::Submit:
            break;
    }
}

bool read_event(Reader& r, Event& e, uint32_t& last_frame, std::vector<Track>& tracks, int32_t& last_move) {
    const uint8_t head = r.byte();
    uint8_t kind = head & 0x0f;
    uint64_t delta = head >> 4;
    if (delta == 15) delta += r.var();
    if (!r.ok()) return false;
    if (kind > kMoveSame) return r.fail("an event of unknown kind " + std::to_string(kind));
    // Tested before the addition, which would otherwise wrap to an early frame.
    if (delta > std::numeric_limits<uint32_t>::max() - last_frame) return r.fail("an event lies past the end of time");
    e.frame = last_frame += static_cast<uint32_t>(delta);
    const bool same = kind == kMoveSame;
    e.kind = same ? Kind::Move : static_cast<Kind>(kind);
    switch (e.kind) {
        case Kind::Down:
        case Kind::Move: {
            e.id = same ? last_move : r.i32("a touch id");
            Track& t = track_of(tracks, e.id);
            int64_t x = r.svar(), y = r.svar();
            if (e.kind == Kind::Down) {
                t.px = t.x = x, t.py = t.y = y;
            } else {
                // The same guess as in write_event: a stored 1 on top of 18 gives 19 back.
                x += 2 * t.x - t.px, y += 2 * t.y - t.py;
                t.px = t.x, t.py = t.y, t.x = x, t.y = y;
                last_move = e.id;
            }
            // With both kept points inside this bound, the next guess stays within 3 * 2^40, far
            // from the limits of int64_t.
            if (std::llabs(x) > (1LL << 40) || std::llabs(y) > (1LL << 40)) return r.fail("a touch lies off any screen");
            e.x = static_cast<float>(static_cast<double>(x) / kQuantum);
            e.y = static_cast<float>(static_cast<double>(y) / kQuantum);
            // Tracks are not dropped when a finger lifts, so this counts the different ids of the
            // whole replay. It also keeps the linear search in track_of short.
            if (tracks.size() > 64) return r.fail("it holds more touches than a screen takes");
            break;
        }
        case Kind::Up:
        case Kind::Key:
        case Kind::Navigate:
        case Kind::Cover:
            // An Up takes any 32-bit id; the other three kinds are narrowed to their own ranges
            // below.
            e.id = r.i32("an event's id");
            if (e.kind == Kind::Key && (e.id < 0 || e.id > 31)) return r.fail("a key of unknown number");
            if (e.kind == Kind::Navigate && (e.id < 0 || e.id > static_cast<int>(hs::NavKey::Previous)))
                return r.fail("a focus move of unknown kind");
            if (e.kind == Kind::Cover && (e.id < 0 || e.id > 3)) return r.fail("a cover of unknown state");
            break;
        case Kind::Steer:
            e.x = r.f32(), e.y = r.f32();
            // f32 accepts any bit pattern, so infinity and NaN have to be turned away here.
            if (!std::isfinite(e.x) || !std::isfinite(e.y)) return r.fail("a steering direction is not a number");
            break;
        case Kind::Shortcut:
        case Kind::PressShortcut:
        case Kind::Click:
            e.text = r.text(kMaxText, "a shortcut's name or a button's path");
            break;
        case Kind::Message:
            e.object = r.text(kMaxText, "a message's receiver");
            e.method = r.text(kMaxText, "a message's method");
            e.text = r.text(kMaxText, "a message's text");
            break;
        case Kind::Tool:
            e.id = r.i32("a tool's switch");
            e.text = r.text(kMaxText, "a tool's name");
            // A new tool must be admitted here as well, or replays that use it will not load.
            if (e.text != "untouchable") return r.fail("a tool this game does not know");
            break;
        case Kind::Back:
        case Kind::Submit:
            break;
    }
    // Reads such as text and i32 note a fault without leaving the switch, so the result is taken
    // from the reader.
    return r.ok();
}

// A glide (see encode) when the next byte starts one: appends its moves and returns true.
bool read_glide(Reader& r, std::vector<Event>& out, uint32_t frames, uint32_t& last_frame, std::vector<Track>& tracks,
                int32_t last_move) {
    // Only peeks, so that a byte that starts no glide is still there for read_event. From here on
    // the result is true even after a fault; the caller's loop sees that through ok().
    if (r.left() == 0 || (r.peek() & 0x0f) != kGlide) return false;
    const uint8_t head = r.byte();
    uint64_t delta = head >> 4;
    if (delta == 15) delta += r.var();
    const uint64_t count = r.var() + 1;
    if (!r.ok()) return true;
    // This value marks that nothing has moved yet, so there is no touch to continue.
    if (last_move == std::numeric_limits<int32_t>::min()) return r.fail("a glide of no touch"), true;
    // Checks the glide's last frame before anything is added: from last_frame 10, a step of 1 and
    // a count of 5 cover frames 11 to 15.
    if (delta > frames || last_frame + delta + count - 1 > frames) return r.fail("a glide lies after the last frame"), true;
    Track& t = track_of(tracks, last_move);
    uint32_t frame = last_frame + static_cast<uint32_t>(delta);
    for (uint64_t k = 0; k < count; ++k, ++frame) {
        // In a glide the guess is the point itself: after 10 and 14 come 18, 22 and 26.
        const int64_t x = 2 * t.x - t.px, y = 2 * t.y - t.py;
        if (std::llabs(x) > (1LL << 40) || std::llabs(y) > (1LL << 40)) return r.fail("a touch lies off any screen"), true;
        t.px = t.x, t.py = t.y, t.x = x, t.y = y;
        Event& e = out.emplace_back();
        e.frame = frame, e.kind = Kind::Move, e.id = last_move;
        e.x = static_cast<float>(static_cast<double>(x) / kQuantum);
        e.y = static_cast<float>(static_cast<double>(y) / kQuantum);
    }
    // The loop leaves frame one past the last move, so 16 after frames 11 to 15 gives 15.
    last_frame = frame - 1;
    return true;
}

}  // namespace

uint64_t checksum(std::span<const std::byte> bytes) { return fnv1a(bytes.data(), bytes.size()); }

// Expects events in frame order and hashes in strictly rising frame order. A change to what is
// written here needs the same change in decode and a new kFormatVersion, because old files would
// be misread.
std::vector<std::byte> encode(const Replay& rp) {
    Writer w;
    const Header& h = rp.header;
    w.raw(kMagic, 4);
    w.u16(h.format);
    w.text(h.game_version);
    w.u64(h.content_hash);
    w.text(h.level);
    w.u64(h.seed);
    w.f32(h.step);
    w.f64(h.time), w.f64(h.unscaled_time);
    w.u64(h.frame);
    w.f32(h.time_scale);
    w.f32(h.delta), w.f32(h.unscaled_delta);
    w.u64(h.random_state);
    w.byte((h.untouchable ? 1 : 0) | (h.between_frames ? 2 : 0));
    w.f32(h.steer_x), w.f32(h.steer_y);
    w.var(h.prefs.size());
    for (const auto& [key, value] : h.prefs) {
        w.text(key);
        // The variant's index is the type tag, so the order of PrefValue's alternatives (int,
        // float, string) is part of the format.
        w.byte(static_cast<uint8_t>(value.index()));
        if (auto* i = std::get_if<int>(&value)) w.svar(*i);
        else if (auto* f = std::get_if<float>(&value)) w.f32(*f);
        else w.text(std::get<std::string>(value));
    }
    write_summary(w, h.summary);
    w.var(h.frames);

    w.var(rp.events.size());
    uint32_t last_frame = 0;
    // Stands for no move yet. decode starts from the same value.
    int32_t last_move = std::numeric_limits<int32_t>::min();
    std::vector<Track> tracks;
    const auto& ev = rp.events;
    // No step in the loop head: a glide advances i by its whole run, any other event by one.
    for (std::size_t i = 0; i < ev.size();) {
        // A finger gliding on as it went: a run of moves that each land where the last two point.
        std::size_t run = 0;
        if (ev[i].kind == Kind::Move && ev[i].id == last_move) {
            // A copy, so that a run too short to use leaves the real track as write_event needs
            // it.
            Track t = track_of(tracks, last_move);
            for (std::size_t j = i; j < ev.size(); ++j) {
                const Event& e = ev[j];
                // The first move may come after any gap, which the head byte records; each later
                // one must be exactly one frame on, since a glide stores no other frames.
                if (e.kind != Kind::Move || e.id != last_move || (j > i && e.frame != ev[j - 1].frame + 1)) break;
                const int64_t x = quantize(e.x), y = quantize(e.y);
                if (x != 2 * t.x - t.px || y != 2 * t.y - t.py) break;
                t.px = t.x, t.py = t.y, t.x = x, t.y = y;
                ++run;
            }
            // A run of 100 moves that starts on the next frame takes two bytes, the head and the
            // count less one. A single move goes to write_event.
            if (run >= 2) {
                const uint32_t delta = ev[i].frame - last_frame;
                w.byte(static_cast<uint8_t>(kGlide | std::min<uint32_t>(delta, 15) << 4));
                if (delta >= 15) w.var(delta - 15);
                w.var(run - 1);
                // The track and last_frame end up as read_glide leaves them, which the next
                // event's differences depend on.
                track_of(tracks, last_move) = t;
                last_frame = ev[i + run - 1].frame;
                i += run;
                continue;
            }
        }
        write_event(w, ev[i++], last_frame, tracks, last_move);
    }
    w.var(rp.hashes.size());
    uint32_t last_hash = 0;
    for (const StateHash& s : rp.hashes) {
        w.var(s.frame - last_hash);
        last_hash = s.frame;
        w.u64(s.hash);
        w.svar(s.score), w.svar(s.wave), w.svar(s.lives), w.svar(s.power), w.svar(s.objects);
    }
    // Covers everything before it, the magic included; it is computed before its own bytes are
    // appended.
    w.u64(fnv1a(w.out.data(), w.out.size()));
    // Without the move the vector would be copied, since it is a member of a local and not a local
    // itself.
    return std::move(w.out);
}

// With header_only the checksum of the whole file is still verified, but events and hashes are
// neither read nor checked. After a failure out may hold part of a header.
bool decode(std::span<const std::byte> bytes, Replay& out, std::string& error, bool header_only) {
    out = Replay{};
    // The magic, the format number and the checksum make 14 bytes, the least that the subtractions
    // of 8 and the first reads below need.
    if (bytes.size() < 4 + 2 + 8 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        error = "not a replay file";
        return false;
    }
    Reader rd(bytes.first(bytes.size() - 8));
    for (int i = 0; i < 4; ++i) rd.byte();
    Header& h = out.header;
    h.format = rd.u16();
    // Tested before the checksum, so a file of another format is reported as that and not as
    // damaged.
    if (h.format != kFormatVersion) {
        error = "format " + std::to_string(h.format) + ", this game reads format " + std::to_string(kFormatVersion);
        return false;
    }
    {
        Reader tail(bytes.last(8));
        if (tail.u64() != fnv1a(bytes.data(), bytes.size() - 8)) {
            error = "damaged: its checksum does not match";
            return false;
        }
    }
    h.game_version = rd.text(kMaxText, "the game's version");
    h.content_hash = rd.u64();
    h.level = rd.text(kMaxText, "the level");
    h.seed = rd.u64();
    h.step = rd.f32();
    h.time = rd.f64(), h.unscaled_time = rd.f64();
    h.frame = rd.u64();
    h.time_scale = rd.f32();
    h.delta = rd.f32(), h.unscaled_delta = rd.f32();
    h.random_state = rd.u64();
    const uint8_t flags = rd.byte();
    h.untouchable = flags & 1;
    h.between_frames = flags & 2;
    if (flags > 3) rd.fail("it has flags this game does not know");
    h.steer_x = rd.f32(), h.steer_y = rd.f32();
    const std::size_t prefs = rd.count("preference");
    for (std::size_t i = 0; i < prefs && rd.ok(); ++i) {
        std::string key = rd.text(kMaxText, "a preference's key");
        const uint8_t type = rd.byte();
        hs::PrefValue v;
        if (type == 0) v = rd.i32("a preference");
        else if (type == 1) v = rd.f32();
        else if (type == 2) v = rd.text(kMaxPrefText, "a preference's text");
        else rd.fail("a preference of unknown type " + std::to_string(type));
        h.prefs.emplace_back(std::move(key), std::move(v));
    }
    read_summary(rd, h.summary);
    const uint64_t frames = rd.var();
    if (frames > std::numeric_limits<uint32_t>::max()) rd.fail("its frame count is out of range");
    h.frames = static_cast<uint32_t>(frames);
    // Written as a negated condition so that NaN, for which both comparisons are false, is refused
    // too.
    if (rd.ok() && !(h.step > 0 && h.step <= 1)) rd.fail("its frame time is not in (0, 1] seconds");
    // A time scale of 0 is accepted.
    if (rd.ok() && !(std::isfinite(h.time) && std::isfinite(h.unscaled_time) && std::isfinite(h.time_scale) && std::isfinite(h.delta) &&
                     std::isfinite(h.unscaled_delta) &&
                     h.time_scale >= 0))
        rd.fail("its clock is not a clock");
    if (rd.ok() && h.level.empty()) rd.fail("it names no level");
    if (!rd.ok() || header_only) {
        error = rd.error;
        return rd.ok();
    }

    // Glides hold many moves in a few bytes, so the count is bounded by frames, not bytes.
    const uint64_t events = rd.var();
    // Allows 64 events a frame, counting frame 0: 99 frames may hold 6400. The second limit caps
    // memory for long replays.
    if (rd.ok() && (events > 64 * (static_cast<uint64_t>(h.frames) + 1) || events > (1u << 24)))
        rd.fail("its event count is larger than its frames hold");
    // Reserves 65536 at most; beyond that the vector grows as events are really read.
    out.events.reserve(std::min<uint64_t>(events, 1u << 16));
    uint32_t last_frame = 0;
    int32_t last_move = std::numeric_limits<int32_t>::min();
    std::vector<Track> tracks;
    while (out.events.size() < events && rd.ok()) {
        if (read_glide(rd, out.events, h.frames, last_frame, tracks, last_move)) continue;
        Event& e = out.events.emplace_back();
        if (read_event(rd, e, last_frame, tracks, last_move) && e.frame > h.frames)
            rd.fail("an event lies after the last frame");
    }
    // read_glide does not know the expected total, so its last run may overshoot it.
    if (rd.ok() && out.events.size() != events) rd.fail("a glide runs past its event count");
    const std::size_t hashes = rd.count("hash");
    out.hashes.reserve(hashes);
    uint32_t last_hash = 0;
    for (std::size_t i = 0; i < hashes && rd.ok(); ++i) {
        StateHash& s = out.hashes.emplace_back();
        const uint64_t delta = rd.var();
        // Only the first hash may have a step of 0, which places it on frame 0.
        if (delta == 0 && i > 0) rd.fail("two hashes of one frame");
        // The step is tested alone first, so the sum after it cannot wrap.
        if (delta > h.frames || last_hash + delta > h.frames) rd.fail("a hash lies after the last frame");
        s.frame = last_hash += static_cast<uint32_t>(delta);
        s.hash = rd.u64();
        s.score = rd.i32("a hash's score");
        s.wave = rd.i32("a hash's wave");
        s.lives = rd.i32("a hash's lives");
        s.power = rd.i32("a hash's power");
        s.objects = rd.i32("a hash's object count");
    }
    if (rd.ok() && rd.left() != 0) rd.fail("it has bytes after its end");
    error = rd.error;
    // The events and hashes read before the fault are dropped, so a caller never gets half a
    // replay's input.
    if (!rd.ok()) out.events.clear(), out.hashes.clear();
    return rd.ok();
}

}  // namespace replay

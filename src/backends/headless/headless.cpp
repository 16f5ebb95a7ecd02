/*
 * Builds an engine whose audio and services are recorders, gathers what they recorded into one
 * JSON object, and encodes a picture of a single colour as PNG. make_engine hands the recorders to
 * the engine, then gets plain pointers back through recorders() to finish the wiring, so those
 * pointers last only as long as the services do. The PNG path runs from encode_png, which lays out
 * the filtered rows, through zlib, which packs them bit by bit, to chunk, which frames and
 * checksums each part.
 */
#include "backends/headless/headless.h"

#include <array>
#include <filesystem>

namespace hs::headless {

std::unique_ptr<Engine> make_engine(EngineConfig cfg) {
    auto audio = std::make_unique<AudioRecorder>();
    auto services = std::make_unique<Services>();
    services->host = std::make_unique<HostRecorder>();
    services->adverts = std::make_unique<AdvertRecorder>();
    services->analytics = std::make_unique<AnalyticsRecorder>();
    services->leaderboards = std::make_unique<LeaderboardRecorder>();
    services->web = std::make_unique<WebRecorder>();
    services->url = std::make_unique<UrlRecorder>();
    services->sharing = std::make_unique<ShareRecorder>();
    services->device = std::make_unique<DeviceRecorder>();
    services->capture = std::make_unique<CaptureRecorder>();
    services->pictures = std::make_unique<PictureRecorder>();
    auto engine = std::make_unique<Engine>(std::move(cfg), std::move(audio), std::move(services));

    // The recorders now belong to the engine, so they are looked up again; their clock is a member
    // of the engine and exists only once the engine does.
    Recorders r = recorders(*engine);
    const Clock* clock = &engine->time;
    for (Recorder* each :
         std::initializer_list<Recorder*>{r.audio, r.host, r.adverts, r.analytics, r.leaderboards, r.web,
                                          r.url, r.sharing, r.device, r.capture, r.pictures})
        each->set_clock(clock);
    r.audio->load_catalogue((std::filesystem::path(engine->config().content_dir) / "sounds").string());
    // A plain pointer is enough: the engine holds the services that hold this callback, and the
    // engine object keeps its address when the unique_ptr is moved out.
    Engine* e = engine.get();
    r.device->on_quit = [e] { e->request_quit(); };
    return engine;
}

Recorders recorders(Engine& engine) {
    Services& s = engine.services();
    Recorders r;
    r.audio = dynamic_cast<AudioRecorder*>(&engine.audio());
    r.host = dynamic_cast<HostRecorder*>(s.host.get());
    r.adverts = dynamic_cast<AdvertRecorder*>(s.adverts.get());
    r.analytics = dynamic_cast<AnalyticsRecorder*>(s.analytics.get());
    r.leaderboards = dynamic_cast<LeaderboardRecorder*>(s.leaderboards.get());
    r.web = dynamic_cast<WebRecorder*>(s.web.get());
    r.url = dynamic_cast<UrlRecorder*>(s.url.get());
    r.sharing = dynamic_cast<ShareRecorder*>(s.sharing.get());
    r.device = dynamic_cast<DeviceRecorder*>(s.device.get());
    r.capture = dynamic_cast<CaptureRecorder*>(s.capture.get());
    r.pictures = dynamic_cast<PictureRecorder*>(s.pictures.get());
    return r;
}

nlohmann::json Recorders::to_json() const {
    nlohmann::json j = nlohmann::json::object();
    auto put = [&j](const char* name, const auto* rec) {
        if (rec) j[name] = rec->to_json();
    };
    put("audio", audio);
    put("host", host);
    // The host's own JSON is a plain array with no place for a count, so the dropped total goes
    // beside it, and only when something was dropped.
    if (host && host->dropped_messages > 0) j["host_dropped"] = host->dropped_messages;
    put("adverts", adverts);
    put("analytics", analytics);
    put("leaderboards", leaderboards);
    put("web", web);
    put("url", url);
    put("sharing", sharing);
    put("device", device);
    put("capture", capture);
    put("pictures", pictures);
    return j;
}

// --- PNG: a plain picture needs no compression library. Each row is filtered with "Sub",
// which turns a plain row into its first pixel and zeros, and the zlib stream is one fixed-
// code deflate block that codes runs of a byte as copies at distance 1.

namespace {

// Works a byte at a time through a table built on the first call. Inverting on entry and again on
// return lets a previous result be passed as crc to carry on over more data.
uint32_t crc32(const uint8_t* data, std::size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Packs bits into bytes from the lowest bit up and appends each full byte to the caller's vector,
// which must outlive the writer. An unfinished byte reaches the vector only through flush, padded
// with zeros.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void bits(uint32_t value, int count) {  // least significant bit first
        for (int i = 0; i < count; ++i) {
            acc_ |= ((value >> i) & 1u) << used_;
            if (++used_ == 8) flush();
        }
    }
    void code(uint32_t code, int length) {  // Huffman codes go most significant bit first
        for (int i = length - 1; i >= 0; --i) bits((code >> i) & 1u, 1);
    }
    void flush() {
        if (used_ == 0) return;
        out_.push_back(static_cast<uint8_t>(acc_));
        acc_ = 0;
        used_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    int used_ = 0;
};

// Fixed deflate codes for bytes and control symbols alike. Byte 0 is 0x30 in 8 bits, byte 255 is
// 0x190 + 111 = 0x1FF in 9, and symbol 256 is seven zero bits.
void literal(BitWriter& w, uint32_t v) {
    if (v < 144)
        w.code(0x30 + v, 8);
    else if (v < 256)
        w.code(0x190 + v - 144, 9);
    else if (v < 280)
        w.code(v - 256, 7);
    else
        w.code(0xC0 + v - 280, 8);
}

// A copy of `length` (3..258) bytes from distance 1.
void run(BitWriter& w, int length) {
    static const int base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Takes the largest base not above the length and sends the difference in extra bits. Length
    // 20 stops at i = 12 (base 19), so symbol 269 goes out, then 1 in two bits. A length under 3
    // would run off the front of the table.
    int i = 28;
    while (base[i] > length) --i;
    literal(w, 257 + i);
    w.bits(length - base[i], extra[i]);
    w.code(0, 5);  // distance code 0: distance 1
}

std::vector<uint8_t> zlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out{0x78, 0x01};
    BitWriter w(out);
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed codes
    for (std::size_t i = 0; i < raw.size();) {
        // The first byte of a run goes out as itself, since a copy at distance 1 needs a byte
        // before it to repeat.
        literal(w, raw[i]);
        std::size_t j = i + 1;
        while (j < raw.size() && raw[j] == raw[i]) ++j;
        std::size_t left = j - i - 1;
        while (left >= 3) {
            int n = static_cast<int>(std::min<std::size_t>(left, 258));
            // With 259 bytes left, copying 258 would strand one, too short for a copy; copying 255
            // leaves 4.
            if (left - n > 0 && left - n < 3) n -= 3;  // leave a codable remainder
            run(w, n);
            left -= n;
        }
        for (; left > 0; --left) literal(w, raw[i]);
        i = j;
    }
    // Symbol 256 ends the block. The flush must come before the checksum, which starts on a byte
    // boundary and covers the raw bytes, not the packed ones.
    literal(w, 256);
    w.flush();
    uint32_t sum = adler32(raw);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(sum >> s));
    return out;
}

void chunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data) {
    uint32_t n = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(n >> s));
    // An offset and not a pointer, because the inserts below may move the buffer. The checksum
    // covers the type and the data but not the length before them.
    std::size_t from = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    uint32_t crc = crc32(png.data() + from, png.size() - from);
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(crc >> s));
}

}  // namespace

std::vector<uint8_t> encode_png(int width, int height, const uint8_t rgb[3]) {
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(1);  // Sub: each byte less the byte one pixel before
        raw.insert(raw.end(), rgb, rgb + 3);
        // Neighbouring pixels are equal, so their differences are zero: a row two pixels wide in
        // 255, 0, 0 becomes 1, 255, 0, 0, 0, 0, 0.
        raw.insert(raw.end(), 3 * static_cast<std::size_t>(width - 1), 0);
    }
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<uint8_t>(v >> s));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib(raw));
    chunk(png, "IEND", {});
    return png;
}

}  // namespace hs::headless

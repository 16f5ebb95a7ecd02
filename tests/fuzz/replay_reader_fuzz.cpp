// Fuzz target for the replay reader: any bytes are read or refused with a reason, never a crash;
// what reads writes back the same; a short run that reads plays on Level1's engine.
// The last eight bytes are made the right checksum first, so that mutations reach the reader
// behind it. Built as the other targets (see host_messages_fuzz.cpp).
#ifdef HENSTORM_FUZZ

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log.h"
#include "replay/format.h"
#include "replay/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (hs::set_log_sink([](hs::LogLevel, const std::string&) {}), true);
    (void)quiet;
    std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(data), reinterpret_cast<const std::byte*>(data) + size);
    if (bytes.size() >= 8) {
        const uint64_t sum = replay::checksum(std::span(bytes).first(bytes.size() - 8));
        for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<std::byte>(sum >> (8 * i));
    }
    replay::Replay rp;
    std::string error;
    if (!replay::decode(bytes, rp, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    replay::ReplayInfo info;
    if (!replay::read_info(bytes, info, error) || info.level != rp.header.level) std::abort();
    // What reads writes back to bytes that read the same.
    replay::Replay again;
    const std::vector<std::byte> written = replay::encode(rp);
    if (!replay::decode(written, again, error) || again.events.size() != rp.events.size() ||
        again.hashes.size() != rp.hashes.size() || replay::encode(again) != written)
        std::abort();
    // A short run plays (on this content, whatever it claims), and never crashes the game.
    if (rp.header.frames <= 600) {
        rp.header.game_version = replay::kGameVersion;
        rp.header.content_hash = replay::content_hash(HENSTORM_CONTENT_DIR);
        rp.header.level = "Level1";
        replay::verify(replay::encode(rp), HENSTORM_CONTENT_DIR);
    }
    return 0;
}

#endif

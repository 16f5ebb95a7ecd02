// Player secrets: made at random, kept by the server only as a hash, compared in constant time.
// A secret is 256 random bits, so one SHA-256 is enough: there is no dictionary to try.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace hs::scores {

// `bytes` random bytes from the system's generator, as lower-case hex.
std::string random_hex(std::size_t bytes);
// SHA-256 of the bytes, as lower-case hex.
std::string sha256_hex(std::span<const std::byte> data);
std::string sha256_hex(std::string_view text);
// What the server stores for a secret.
inline std::string secret_hash(std::string_view secret) { return sha256_hex(secret); }
// True when both are equal, taking as long whatever differs.
bool same_hash(std::string_view a, std::string_view b);

}  // namespace hs::scores

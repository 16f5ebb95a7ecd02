/*
 * Decides whether a string is an http or https address with a non-empty host, by cutting the host
 * out step by step.
 */
#include "platform/services.h"

namespace hs {

namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Only s is lowered, so prefix must be given in lower case.
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool is_web_address(std::string_view url) {
    std::size_t rest;
    if (starts_with_nocase(url, "https://"))
        rest = 8;
    else if (starts_with_nocase(url, "http://"))
        rest = 7;
    else
        return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    // The host: what comes before the first '/', '?' or '#', without user info or port.
    std::string_view host = url.substr(rest);
    host = host.substr(0, host.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (!host.empty() && host.front() != '[') host = host.substr(0, host.find(':'));
    return !host.empty();
}

}  // namespace hs

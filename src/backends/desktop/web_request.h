// The rules a desktop download follows before and while it runs, apart from curl: which
// requests may start, how the time limit becomes curl's milliseconds, and the body that
// refuses to grow past the size limit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace hs::desktop {

// A day: a longer limit is taken as a day.
inline constexpr double kLongestWebTimeout = 86400;

// Why a request may not start, or empty when it may: http(s) addresses only (the scheme in
// any letter case, a host, no blanks), at least one byte allowed and a positive, finite
// number of seconds.
inline std::string web_request_problem(std::string_view url, const WebLimits& limits) {
    if (!is_web_address(url)) return "not an http or https address: \"" + std::string(url) + "\"";
    if (limits.max_bytes == 0) return "the size limit is 0 bytes";
    if (!std::isfinite(limits.timeout) || !(limits.timeout > 0))
        return "the time limit is not a positive number of seconds";
    return {};
}

// The time limit in whole milliseconds for curl, rounded up: curl reads 0 as "no limit", so
// a limit under a millisecond must not become 0.
inline long web_timeout_ms(double seconds) {
    double s = std::min(seconds, kLongestWebTimeout);
    return std::max(1L, static_cast<long>(std::ceil(s * 1000)));
}

// The answer as it arrives, text or bytes, never longer than the limit.
class WebBody {
public:
    WebBody(WebKind kind, std::size_t max_bytes) : kind_(kind), max_(max_bytes) {}

    // False, keeping nothing of this piece, when it would take the body past the limit.
    bool append(const char* data, std::size_t n) {
        if (n > max_ - size()) {
            over_ = true;
            return false;
        }
        if (kind_ == WebKind::Text)
            text_.append(data, n);
        else
            bytes_.insert(bytes_.end(), reinterpret_cast<const uint8_t*>(data),
                          reinterpret_cast<const uint8_t*>(data) + n);
        return true;
    }

    std::size_t size() const { return kind_ == WebKind::Text ? text_.size() : bytes_.size(); }
    bool over_limit() const { return over_; }
    std::size_t limit() const { return max_; }
    // Moves the answer into a result.
    void take_into(WebResult& r) {
        r.text = std::move(text_);
        r.bytes = std::move(bytes_);
    }

private:
    WebKind kind_;
    std::size_t max_;
    std::string text_;
    std::vector<uint8_t> bytes_;
    bool over_ = false;
};

}  // namespace hs::desktop

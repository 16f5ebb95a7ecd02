// Sharing on the desktop. There is no share sheet to hand the picture to, so sharing files
// it where a player finds it: DIR/screenshots/, named by the local date and time of the
// share ("2024-05-01-120000.png", a second share within the same second replaces the
// first), with the message text beside it in a ".txt" of the same name. The path is logged
// and shown as a notice on the overlay.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "backends/desktop/overlay.h"
#include "backends/desktop/service_log.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace hs::desktop {

// "yyyy-MM-dd-HHmmss.png" for a local date and time.
inline std::string screenshot_file_name(const std::tm& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d%02d%02d.png", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

inline std::string screenshot_file_name(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return screenshot_file_name(tm);
}

class ScreenshotShare : public Sharing {
public:
    using Now = std::chrono::system_clock::time_point (*)();

    // `now` gives the wall-clock time of a share (tests pass a fixed one).
    ScreenshotShare(
        const Clock& clock, std::shared_ptr<Overlay> overlay, std::string folder, std::string log_path,
        Now now = [] { return std::chrono::system_clock::now(); })
        : clock_(clock),
          overlay_(std::move(overlay)),
          folder_(std::move(folder)),
          log_("share", std::move(log_path)),
          now_(now) {}

    bool share_image(std::string_view path, std::string_view text) override {
        namespace fs = std::filesystem;
        fs::path picture{std::string(path)};
        std::error_code ec;
        if (!fs::is_regular_file(picture, ec)) {
            return fail("no picture at " + picture.string());
        }
        fs::create_directories(folder_, ec);
        fs::path dest = fs::path(folder_) / screenshot_file_name(now_());
        if (!fs::equivalent(picture, dest, ec)) {
            ec.clear();
            fs::copy_file(picture, dest, fs::copy_options::overwrite_existing, ec);
            if (ec) return fail("cannot write " + dest.string() + ": " + ec.message());
        }
        fs::path note = fs::path(dest).replace_extension(".txt");
        std::ofstream(note, std::ios::binary | std::ios::trunc) << text << '\n';
        last_ = dest.string();
        log_.info("shared " + last_ + " with the text \"" + std::string(text) + "\"");
        overlay_->notice.show("Screenshot shared", last_, clock_.unscaled_time, kShareNoticeSeconds);
        return true;
    }

    // The picture of the last share that worked, or empty.
    const std::string& last_shared() const { return last_; }
    const std::string& folder() const { return folder_; }

    static constexpr double kShareNoticeSeconds = 4.0;

private:
    bool fail(const std::string& why) {
        log_.error("share failed: " + why);
        overlay_->notice.show("Share failed", why, clock_.unscaled_time, kShareNoticeSeconds);
        return false;
    }

    const Clock& clock_;
    std::shared_ptr<Overlay> overlay_;
    std::string folder_;
    ServiceLog log_;
    Now now_;
    std::string last_;
};

}  // namespace hs::desktop

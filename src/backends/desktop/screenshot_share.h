// Sharing on the desktop. There is no share sheet to hand the picture to, so sharing leaves
// the picture where the game saved it (its capture in the data folder, under the local date
// and time) and writes the message text beside it in a ".txt" of the same name. The path is
// logged and shown as a notice on the overlay. The picture is not copied: one share, one file.
#pragma once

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

class ScreenshotShare : public Sharing {
public:
    ScreenshotShare(std::shared_ptr<Overlay> overlay, std::string log_path)
        : overlay_(std::move(overlay)), log_("share", std::move(log_path)) {}

    bool share_image(std::string_view path, std::string_view text) override {
        namespace fs = std::filesystem;
        fs::path picture{std::string(path)};
        std::error_code ec;
        if (!fs::is_regular_file(picture, ec)) {
            return fail("no picture at " + picture.string(),
                        overlay_->texts().format("share.missing", {{"path", picture.string()}}));
        }
        fs::path note = fs::path(picture).replace_extension(".txt");
        std::ofstream out(note, std::ios::binary | std::ios::trunc);
        out << text << '\n';
        if (!out) log_.error("cannot write the message beside the picture: " + note.string());
        last_ = picture.string();
        log_.info("shared " + last_ + " with the text \"" + std::string(text) + "\"");
        overlay_->notice.show(std::string(overlay_->texts().get("share.saved_notice")), last_,
                              overlay_->clock.now(), kShareNoticeSeconds);
        return true;
    }

    // The picture of the last share that worked, or empty.
    const std::string& last_shared() const { return last_; }

    static constexpr double kShareNoticeSeconds = 4.0;

private:
    // The log in the log's words; the player's notice in the game's.
    bool fail(const std::string& why, const std::string& notice) {
        log_.error("share failed: " + why);
        overlay_->notice.show(std::string(overlay_->texts().get("share.failed_notice")), notice,
                              overlay_->clock.now(), kShareNoticeSeconds);
        return false;
    }

    std::shared_ptr<Overlay> overlay_;
    ServiceLog log_;
    std::string last_;
};

}  // namespace hs::desktop

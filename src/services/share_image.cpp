/*
 * Captures the screen to a dated PNG and passes it on with a message. shareImage starts the
 * coroutine ShareScreenshot, which checks each platform service just before using it. A step that
 * cannot go on ends in fail, which logs the reason, clears isProcessing and shows a notice that
 * HideNotice takes away again.
 */
#include "services/share_image.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/services.h"
#include "services/settings.h"

namespace hs {

std::string share_file_name(const std::tm& t) {
    char buf[64];
    // tm_year counts from 1900 and tm_mon from 0, so year 124, month 2, day 5 at 14:07:09 gives
    // "2024-03-05-140709.png". Zero padding makes names sort by time.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d%02d%02d.png", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

void ShareImage::write_message() {
    const TextTable& texts = engine().texts();
    shareText = texts.get("share.message");
    gameLink = texts.format("share.link", {{"address", settings::StoreAddress}});
    subject = texts.get("share.subject");
}

void ShareImage::shareImage() {
    if (!isProcessing) start_sequence(ShareScreenshot());
}

Task ShareImage::ShareScreenshot() {
    // Set before the first wait, so a press during the capture is ignored. Each way out must clear
    // it, or the button would stay dead.
    isProcessing = true;
    co_await end_of_frame();  // the frame is fully drawn

    Services& services = engine().services();
    const std::string& folder = engine().config().data_dir;
    if (!services.capture) co_return fail("this platform cannot capture the screen", "share.no_capture");
    if (folder.empty()) co_return fail("there is no data folder to keep the picture in", "share.no_folder");
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path = (std::filesystem::path(folder) / share_file_name(local)).string();
    HS_DEBUG("%s", path.c_str());
    if (!services.capture->capture_png(path))
        co_return fail("the picture could not be saved", "share.not_saved", path);
    // Checked after the capture, so the picture stays in the data folder even where sharing is
    // missing.
    if (!services.sharing) co_return fail("this platform cannot share pictures", "share.no_sharing");
    write_message();
    // The two texts are joined without a separator, so any space or line break between them must
    // come from the text table.
    if (!services.sharing->share_image(path, shareText + gameLink))
        co_return fail("the picture could not be shared", "share.not_shared");
    isProcessing = false;
}

void ShareImage::fail(const std::string& why, std::string_view notice_key, const std::string& where) {
    HS_ERROR("share failed: %s%s%s", why.c_str(), where.empty() ? "" : " to ", where.c_str());
    isProcessing = false;
    // Without a notice text the failure is only logged.
    if (text_ShareFailed) {
        const TextTable& texts = engine().texts();
        text_ShareFailed->set_text(texts.format("share.failed", {{"reason", texts.get(notice_key)}}));
        text_ShareFailed->object().show();
        start_sequence(HideNotice());
    }
}

Task ShareImage::HideNotice() {
    co_await wait(kNoticeSeconds);
    // Tested again because the text may have gone during the wait.
    if (text_ShareFailed) text_ShareFailed->object().hide();
}

void ShareImage::reflect(TypeBuilder<ShareImage>& t) {
    t.field("isProcessing", &ShareImage::isProcessing);
    t.field("shareText", &ShareImage::shareText);
    t.field("gameLink", &ShareImage::gameLink);
    t.field("subject", &ShareImage::subject);
    t.field("text_ShareFailed", &ShareImage::text_ShareFailed);
    t.operation("shareImage", &ShareImage::shareImage);
}

}  // namespace hs

// ShareImage: the share button. A press captures the screen at the end of the frame, keeps
// it as a PNG in the data folder named by the local date and time, and hands it with the
// message to the platform's share mechanism. Presses while one is under way are ignored.
// A step that fails ends the press and tells the player; the next press works again.
#pragma once

#include <ctime>
#include <string>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class ShareImage : public Component {
public:
    bool isProcessing = false;
    // The message in the game's own language: its opening, then where to get the game.
    std::string shareText = "太精彩了！\n";
    std::string gameLink;  // "快来应用商店下载 Henstorm：" + a line break + the store page
    std::string subject = "Henstorm 截图";
    // Where the player is told that a share failed; optional, shown for a few seconds.
    Ref<Text> text_ShareFailed;

    ShareImage();

    void shareImage();
    Task ShareScreenshot();

    // Hiding the button stops a capture under way; the next showing starts idle.
    void on_disable() override { isProcessing = false; }

    static void reflect(TypeBuilder<ShareImage>& t);

    static constexpr double kNoticeSeconds = 3.0;

private:
    // Ends the press: logs why (and where), and tells the player.
    // Ends the press: the reason goes to the log, the notice (in the game's language) to the player.
    void fail(const std::string& why, const std::string& notice, const std::string& where = {});
    Task HideNotice();
};

// "yyyy-MM-dd-HHmmss.png" for a local date and time.
std::string share_file_name(const std::tm& local);

}  // namespace hs

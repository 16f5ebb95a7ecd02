// ShareImage: the share button. A press captures the screen at the end of the frame, keeps
// it as a PNG in the data folder named by the local date and time, and hands it with the
// message to the platform's share mechanism. Presses while one is under way are ignored.
// A step that fails ends the press and tells the player; the next press works again.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class ShareImage : public Component {
public:
    bool isProcessing = false;
    // The message of the last share, in the language chosen when it was pressed: its opening,
    // then where to get the game (the store page on a line of its own), and its subject line.
    std::string shareText;
    std::string gameLink;
    std::string subject;
    // Where the player is told that a share failed; optional, shown for a few seconds.
    Ref<Text> text_ShareFailed;

    void shareImage();
    Task ShareScreenshot();

    // Hiding the button stops a capture under way; the next showing starts idle.
    void on_disable() override { isProcessing = false; }

    static void reflect(TypeBuilder<ShareImage>& t);

    static constexpr double kNoticeSeconds = 3.0;

private:
    // The message's texts in the language now chosen.
    void write_message();
    // Ends the press: the reason goes to the log, and the player reads that sharing failed and
    // why (the text of `notice_key`).
    void fail(const std::string& why, std::string_view notice_key, const std::string& where = {});
    Task HideNotice();
};

// "yyyy-MM-dd-HHmmss.png" for a local date and time.
std::string share_file_name(const std::tm& local);

}  // namespace hs

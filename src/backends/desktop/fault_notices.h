// Faults the player must hear of, on the overlay's notice strip: progress that is not being kept
// (a locked or full store, a folder that cannot be written), once for each, and content that cannot
// be read (a broken scene file), naming the file.
#pragma once

#include <string>

#include "backends/desktop/overlay.h"
#include "platform/prefs.h"
#include "platform/scenes.h"

namespace hs::desktop {

class StorageNotice {
public:
    static constexpr double kSeconds = 6.0;

    // Once a frame; shows each new notice of the store one time, in the language of that moment.
    void update(const Preferences& prefs, Overlay& overlay) {
        if (prefs.notice_count() == shown_) return;
        shown_ = prefs.notice_count();
        if (!prefs.notice_key().empty())
            overlay.notice.show(std::string(overlay.texts().get(prefs.notice_key())), prefs.path(),
                                overlay.clock.now(), kSeconds);
    }

private:
    int shown_ = 0;
};

// A scene or template that could not be loaded: what the loader said, which names the file.
class ContentNotice {
public:
    static constexpr double kSeconds = 8.0;
    static constexpr const char* kTitleKey = "content.damaged";

    void update(const Scenes& scenes, Overlay& overlay) {
        if (scenes.error_count() == shown_) return;
        shown_ = scenes.error_count();
        overlay.notice.show(std::string(overlay.texts().get(kTitleKey)), scenes.last_error(),
                            overlay.clock.now(), kSeconds);
    }

private:
    int shown_ = 0;
};

}  // namespace hs::desktop

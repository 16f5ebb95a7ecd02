// Tells the player, once, when progress is not being kept (a locked or full store, a folder that
// cannot be written): the store's own line on the overlay's notice strip, the file below it.
#pragma once

#include "backends/desktop/overlay.h"
#include "platform/prefs.h"

namespace hs::desktop {

class StorageNotice {
public:
    static constexpr double kSeconds = 6.0;

    // Once a frame; shows each new notice of the store one time.
    void update(const Preferences& prefs, Overlay& overlay) {
        if (prefs.notice_count() == shown_) return;
        shown_ = prefs.notice_count();
        if (!prefs.notice().empty()) overlay.notice.show(prefs.notice(), prefs.path(), overlay.clock.now(), kSeconds);
    }

private:
    int shown_ = 0;
};

}  // namespace hs::desktop

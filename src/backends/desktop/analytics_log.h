// Analytics on the desktop: every screen view is one line of DIR/analytics.log, the local
// date and time, a tab, and the screen's name as the game gave it.
#pragma once

#include <string>
#include <string_view>

#include "backends/desktop/service_log.h"
#include "platform/services.h"

namespace hs::desktop {

class AnalyticsLog : public Analytics {
public:
    explicit AnalyticsLog(std::string path) : path_(std::move(path)) {}

    void screen_view(std::string_view name) override {
        HS_DEBUG("analytics: screen view \"%.*s\"", static_cast<int>(name.size()), name.data());
        if (path_.empty()) return;
        std::ofstream out(path_, std::ios::app);
        if (out) {
            out << local_timestamp() << '\t' << name << '\n';
        } else if (!warned_) {
            warned_ = true;
            HS_WARN("analytics: cannot write %s", path_.c_str());
        }
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool warned_ = false;
};

}  // namespace hs::desktop

// Interstitial and banner adverts on the desktop: placeholders on the overlay, each request
// logged. An interstitial is a "插屏广告" card for a couple of seconds, or until a tap closes
// it (a request while one is on show starts it again); the banner is a strip while shown.
#pragma once

#include <memory>
#include <string>

#include "backends/desktop/overlay.h"
#include "backends/desktop/service_log.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace hs::desktop {

inline constexpr double kInterstitialSeconds = 2.0;

class PlaceholderAdverts : public Adverts {
public:
    PlaceholderAdverts(std::shared_ptr<Overlay> overlay, std::string log_path)
        : overlay_(std::move(overlay)), log_("adverts", std::move(log_path)) {}

    void request_interstitial() override {
        ++interstitials_;
        log_.info("interstitial advert #" + std::to_string(interstitials_) + " (placeholder card)");
        overlay_->interstitial.show("插屏广告", "广告位", overlay_->clock.now(), kInterstitialSeconds);
    }
    void show_banner() override {
        log_.info(overlay_->banner ? "show banner (already shown)" : "show banner (placeholder strip)");
        overlay_->banner = true;
    }
    void hide_banner() override {
        log_.info(overlay_->banner ? "hide banner" : "hide banner (none shown)");
        overlay_->banner = false;
    }

    int interstitials() const { return interstitials_; }

private:
    std::shared_ptr<Overlay> overlay_;
    ServiceLog log_;
    int interstitials_ = 0;
};

}  // namespace hs::desktop

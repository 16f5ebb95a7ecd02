// Interstitial and banner adverts on the desktop (and in the browser): placeholders on the
// overlay, each request logged. An interstitial is a "插屏广告" card for a couple of seconds,
// or until a tap closes it (a request while one is on show starts it again). There is no
// banner service here: a banner request is logged and nothing is drawn, and screens keep no
// room for one.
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
    void show_banner() override { log_.info("show banner (no banner service here: none shown)"); }
    void hide_banner() override { log_.info("hide banner"); }
    bool shows_banners() const override { return false; }

    int interstitials() const { return interstitials_; }

private:
    std::shared_ptr<Overlay> overlay_;
    ServiceLog log_;
    int interstitials_ = 0;
};

}  // namespace hs::desktop

// Interstitial and banner adverts on the desktop (and in the browser): there is no advert
// network here, so each request is logged and answered as a network answers when it has
// nothing to show: nothing is shown and the game goes on at once. Rewarded adverts, which
// pay, are the stand-in host's (stand_in_host.h). Screens keep no room for a banner.
#pragma once

#include <string>

#include "backends/desktop/service_log.h"
#include "platform/services.h"

namespace hs::desktop {

class PlaceholderAdverts : public Adverts {
public:
    explicit PlaceholderAdverts(std::string log_path) : log_("adverts", std::move(log_path)) {}

    void request_interstitial() override {
        ++interstitials_;
        log_.info("interstitial advert #" + std::to_string(interstitials_) + ": no advert network, none shown");
    }
    void show_banner() override { log_.info("show banner (no banner service here: none shown)"); }
    void hide_banner() override { log_.info("hide banner"); }
    bool shows_banners() const override { return false; }

    int interstitials() const { return interstitials_; }

private:
    ServiceLog log_;
    int interstitials_ = 0;
};

}  // namespace hs::desktop

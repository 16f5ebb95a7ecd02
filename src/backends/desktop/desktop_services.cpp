#include "backends/desktop/desktop_services.h"

#include <filesystem>

#include "backends/desktop/analytics_log.h"
#include "backends/desktop/fault_notices.h"
#ifdef __EMSCRIPTEN__
#include "backends/desktop/fetch_web.h"
#else
#include "backends/desktop/curl_web.h"
#endif
#include "backends/desktop/local_leaderboards.h"
#include "backends/desktop/placeholder_adverts.h"
#include "backends/desktop/score_client.h"
#include "backends/desktop/screenshot_share.h"
#include "backends/desktop/sdl_device.h"
#include "backends/desktop/stand_in_host.h"
#include "keys/keys.h"
#include "platform/component.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "replay/verify.h"
#include "services/settings.h"

namespace hs::desktop {

namespace {

namespace fs = std::filesystem;

// Once a frame, in the update step: the stand-ins move on (tick_desktop_services), and storage and
// content faults are told to the player.
class DesktopServicesTick : public Component {
public:
    void update() override {
        tick_desktop_services(engine().services());
        if (Overlay* overlay = desktop_overlay(engine().services())) {
            content_.update(engine().scenes(), *overlay);
            storage_.update(engine().prefs(), *overlay);
        }
    }

private:
    ContentNotice content_;
    StorageNotice storage_;
};

std::string in_dir(const std::string& dir, const char* name) {
    return dir.empty() ? std::string() : (fs::path(dir) / name).string();
}

}  // namespace

// The services are looked up each time, so services swapped in later are ticked, and ones
// that are not the desktop's are left alone.
void tick_desktop_services(Services& s) {
    if (auto* host = dynamic_cast<StandInHost*>(s.host.get())) {
        const double now = host->overlay()->clock.now();
        host->tick(now);
        host->overlay()->update(now);
    }
#ifndef __EMSCRIPTEN__
    if (auto* web = dynamic_cast<CurlWeb*>(s.web.get())) web->pump();
#endif
    if (auto* boards = dynamic_cast<LocalLeaderboards*>(s.leaderboards.get()))
        if (auto* host = dynamic_cast<StandInHost*>(s.host.get())) boards->tick(host->overlay()->clock.now());
    if (auto* url = dynamic_cast<SdlUrlOpener*>(s.url.get()); url && url->pending()) url->poll();
}

std::unique_ptr<Services> make_desktop_services(Engine& engine, const std::string& data_dir,
                                                std::unique_ptr<ScreenCapture> capture) {
    std::error_code ec;
    if (!data_dir.empty()) fs::create_directories(data_dir, ec);
#ifdef __EMSCRIPTEN__
    // In the browser the data folder is copied to its storage after each commit; logs that only
    // grow stay out of it (the browser's console shows every line).
    const std::string log_dir;
#else
    const std::string& log_dir = data_dir;
#endif
    const std::string services_log = in_dir(log_dir, "services.log");
    auto overlay = std::make_shared<Overlay>(engine.time, &engine.texts());

    auto s = std::make_unique<Services>();
    s->host = std::make_unique<StandInHost>(engine, overlay, in_dir(log_dir, "host.log"));
    s->adverts = std::make_unique<PlaceholderAdverts>(services_log);
    s->analytics = std::make_unique<AnalyticsLog>(in_dir(log_dir, "analytics.log"));
    auto boards =
        std::make_unique<LocalLeaderboards>(overlay, in_dir(data_dir, "leaderboards.json"), services_log);
    std::vector<std::pair<std::string, std::string>> titles;
    for (const settings::BoardTitle& b : settings::LeaderboardTitles) titles.emplace_back(b.id, b.title_key);
    boards->name_boards(std::move(titles));
    s->leaderboards = std::move(boards);
#ifdef __EMSCRIPTEN__
    s->web = std::make_unique<FetchWeb>(services_log);  // the browser's downloads
#else
    s->web = std::make_unique<CurlWeb>(services_log);
#endif
    // The global boards, through the same web requests; nothing is asked of any server until an
    // address is set. What a run claims is what its replay recorded.
    if (!data_dir.empty()) {
        auto claim = [](std::span<const std::byte> bytes, std::string* why) -> std::optional<scores::Claim> {
            replay::ReplayInfo info;
            std::string error;
            if (!replay::read_info(bytes, info, error)) {
                if (why) *why = error;
                return std::nullopt;
            }
            const replay::RunSummary& c = info.claimed;
            return scores::Claim{c.level, c.result, c.score, c.wave, c.time};
        };
        static_cast<LocalLeaderboards&>(*s->leaderboards)
            .use_global_boards(std::make_unique<ScoreClient>(*s->web, engine.prefs(), data_dir, services_log, claim));
    }
    // The name row of the boards card: the name lives in the preferences, where --name keeps it,
    // and a kept one is sent with the next round (at once when a server is set; later offline).
    NameRow& row = overlay->name_row;
    row.texts = [&engine]() -> const TextTable& { return engine.texts(); };
    Preferences& prefs = engine.prefs();
    row.stored = [&prefs] { return keys::read(prefs, keys::ScoreName); };
    auto* local = static_cast<LocalLeaderboards*>(s->leaderboards.get());
    row.keep = [&prefs, local](const std::string& name) {
        keys::write(prefs, keys::ScoreName, name);
        prefs.flush();
        if (GlobalBoards* global = local->global_boards()) global->sync_soon();
    };
    row.name = row.stored();
    s->url = std::make_unique<SdlUrlOpener>(overlay, services_log);
    s->sharing = std::make_unique<ScreenshotShare>(overlay, services_log);
    s->device = std::make_unique<SdlDevice>(engine, services_log);
    // The full-screen cards take the input while they are up, as the phone's would.
    engine.input().set_cover(overlay);
    s->capture = std::move(capture);

    register_type<DesktopServicesTick>("DesktopServicesTick");
    SceneObject& ticker = engine.create("DesktopServices");
    ticker.add<DesktopServicesTick>();
    engine.keep_across_scenes(ticker);
    HS_INFO("desktop services: logs and local leaderboards in %s",
            data_dir.empty() ? "(no data folder: stderr only)" : data_dir.c_str());
    return s;
}

const Overlay* desktop_overlay(const Services& services) {
    auto* host = dynamic_cast<const StandInHost*>(services.host.get());
    return host ? host->overlay().get() : nullptr;
}

Overlay* desktop_overlay(Services& services) {
    auto* host = dynamic_cast<StandInHost*>(services.host.get());
    return host ? host->overlay().get() : nullptr;
}

}  // namespace hs::desktop

// The headless engine: no window, no sound, recorders in place of every service.
//
//     auto engine = headless::make_engine();
//     ...
//     headless::Recorders rec = headless::recorders(*engine);
//     EXPECT_EQ(rec.host->messages.size(), 1u);
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "backends/headless/recorders.h"
#include "platform/engine.h"

namespace hs::headless {

// An engine with an AudioRecorder (its clips listed from the content folder's sounds/) and
// every service recorder installed, stamped with the engine's clock. Device::quit ends the
// engine's run.
std::unique_ptr<Engine> make_engine(EngineConfig cfg = {});

// The recorders an engine carries. A member is nullptr when that service is absent or is
// not a recorder (a test replaced it).
struct Recorders {
    AudioRecorder* audio = nullptr;
    HostRecorder* host = nullptr;
    AdvertRecorder* adverts = nullptr;
    AnalyticsRecorder* analytics = nullptr;
    LeaderboardRecorder* leaderboards = nullptr;
    WebRecorder* web = nullptr;
    UrlRecorder* url = nullptr;
    ShareRecorder* sharing = nullptr;
    DeviceRecorder* device = nullptr;
    CaptureRecorder* capture = nullptr;
    PictureRecorder* pictures = nullptr;

    // Everything the recorders saw, one member per service.
    nlohmann::json to_json() const;
};
Recorders recorders(Engine& engine);

}  // namespace hs::headless

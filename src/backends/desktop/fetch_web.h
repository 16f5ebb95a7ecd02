// Web downloads in the browser: GET requests through the browser's own fetching (emscripten's
// fetch API), answered on the game thread between frames. The same rules as the desktop's:
// http(s) only, the size and time limits, a failure with its reason ("HTTP 404", ...). The
// browser also applies its cross-origin rules, so a server that does not allow the page's
// origin answers with a failure. The browser hands over an answer whole, so one over the size
// limit is refused when it has arrived rather than cut off on its way.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "backends/desktop/service_log.h"
#include "platform/services.h"

struct emscripten_fetch_t;

namespace hs::desktop {

class FetchWeb : public Web {
public:
    explicit FetchWeb(std::string log_path = {});
    ~FetchWeb() override;
    FetchWeb(const FetchWeb&) = delete;
    FetchWeb& operator=(const FetchWeb&) = delete;

    int start(std::string_view url, Kind kind, Limits limits = Limits()) override;
    int post(std::string_view url, std::string body, std::string_view content_type,
             Limits limits = Limits()) override;
    Result poll(int id) override;
    void cancel(int id) override;

private:
    struct Transfer;
    int begin(std::unique_ptr<Transfer> t);
    static void on_success(emscripten_fetch_t* fetch);
    static void on_error(emscripten_fetch_t* fetch);
    void finish(emscripten_fetch_t* fetch, bool ok);

    std::unordered_map<int, std::unique_ptr<Transfer>> transfers_;
    int next_id_ = 1;
    desktop::ServiceLog log_;
};

}  // namespace hs::desktop

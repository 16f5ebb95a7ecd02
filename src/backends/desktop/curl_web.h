// Web downloads on the desktop: GET (and the score server's POST) requests over libcurl's multi interface, advanced a
// little on the game thread each frame (pump) and whenever a request is polled; no threads.
// http and https only, redirects included (an https download stays on https); the request's size and time limits are enforced,
// and a failure carries its reason ("HTTP 404", "answer larger than 4096 bytes", ...).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "backends/desktop/service_log.h"
#include "platform/services.h"

namespace hs::desktop {

struct CurlLibrary;

// The protocols a download started at `url` may be redirected to, in curl's list form: an https
// download only to https (never downgraded to plain http), an http one to either.
const char* redirect_protocols(std::string_view url);

class CurlWeb : public Web {
public:
    explicit CurlWeb(std::string log_path = {});
    ~CurlWeb() override;
    CurlWeb(const CurlWeb&) = delete;
    CurlWeb& operator=(const CurlWeb&) = delete;

    int start(std::string_view url, Kind kind, Limits limits = Limits()) override;
    int post(std::string_view url, std::string body, std::string_view content_type,
             Limits limits = Limits()) override;
    Result poll(int id) override;
    void cancel(int id) override;

    // Moves every transfer on as far as it can go without waiting.
    void pump();
    // Requests still on their way.
    int pending() const { return running_; }

private:
    struct Transfer;
    int begin(std::unique_ptr<Transfer> t);
    bool ready();
    void finish(Transfer& t, int curl_code);

    const CurlLibrary* lib_ = nullptr;  // opened by the first download
    bool tried_ = false;
    void* multi_ = nullptr;  // CURLM
    std::unordered_map<int, std::unique_ptr<Transfer>> transfers_;
    int next_id_ = 1;
    int running_ = 0;
    ServiceLog log_;
};

}  // namespace hs::desktop

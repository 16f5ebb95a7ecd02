/*
 * Downloads over libcurl's multi interface, moved along by the caller's polling. start and post
 * build a Transfer and hand it to begin, which either records a refusal as a failed result or
 * registers an easy handle. poll pumps the multi handle for a pending id, and pump passes
 * completed transfers to finish, which fills in their results. Curl holds raw pointers into each
 * Transfer, so it must stay at one heap address until its easy handle is gone. An entry remains in
 * the map after it finishes, until cancel takes it out.
 */
#include "backends/desktop/curl_web.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "backends/desktop/curl_library.h"
#include "backends/desktop/web_request.h"

namespace hs::desktop {

struct CurlWeb::Transfer {
    Transfer(std::string address, Kind k, Limits l)
        : url(std::move(address)), kind(k), limits(l), body(k, l.max_bytes) {}
    ~Transfer() {
        if (headers) free_headers(headers);
    }
    std::string url;
    Kind kind;
    Limits limits;
    std::string method = "GET", post_body, content_type;
    curl_slist* headers = nullptr;  // made by the library, so freed by it
    void (*free_headers)(curl_slist*) = nullptr;
    // Non-null just while the transfer is registered with the multi handle; the destructor and
    // cancel use it to tell whether there is anything to detach.
    CURL* easy = nullptr;
    WebBody body;
    Result result;  // pending until finished
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

// Returning less than was given ends the transfer with CURLE_WRITE_ERROR.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<WebBody*>(user);
    size_t n = size * count;
    return body->append(data, n) ? n : 0;
}

const char* kind_name(WebKind kind) { return kind == WebKind::Text ? "text" : "image"; }

bool starts_secure(std::string_view url) {
    constexpr std::string_view kHttps = "https://";
    return url.size() >= kHttps.size() &&
           std::equal(kHttps.begin(), kHttps.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

// What a download may be redirected to: a secure one stays secure.
const char* redirect_protocols(std::string_view url) { return starts_secure(url) ? "https" : "http,https"; }

CurlWeb::CurlWeb(std::string log_path) : log_("web", std::move(log_path)) {}

// The library and the multi handle come with the first download, not with the game.
bool CurlWeb::ready() {
    // One attempt for each CurlWeb: after a failure tried_ stays set, and later requests are
    // refused at once without another log line from here.
    if (multi_ || tried_) return multi_ != nullptr;
    tried_ = true;
    std::string why = "curl did not start";
    lib_ = curl_library(&why);
    if (lib_) multi_ = lib_->multi_init();
    if (!multi_) log_.error(why + ": downloads will fail");
    return multi_ != nullptr;
}

CurlWeb::~CurlWeb() {
    // Easy handles leave the multi handle before it is cleaned up, as libcurl wants. The buffers
    // they point to outlive this loop, since the map is destroyed after the body.
    for (auto& [id, t] : transfers_)
        if (t->easy) {
            lib_->multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
            lib_->easy_cleanup(t->easy);
        }
    if (multi_) lib_->multi_cleanup(static_cast<CURLM*>(multi_));
}

int CurlWeb::start(std::string_view url, Kind kind, Limits limits) {
    return begin(std::make_unique<Transfer>(std::string(url), kind, limits));
}

int CurlWeb::post(std::string_view url, std::string body, std::string_view content_type, Limits limits) {
    auto t = std::make_unique<Transfer>(std::string(url), Kind::Text, limits);
    t->method = "POST";
    t->post_body = std::move(body);
    t->content_type = content_type;
    return begin(std::move(t));
}

// Hands back an id even for a refused request, so the caller learns of the failure through poll
// like any other.
int CurlWeb::begin(std::unique_ptr<Transfer> t) {
    int id = next_id_++;
    const Limits limits = t->limits;
    const Kind kind = t->kind;
    std::string problem = web_request_problem(t->url, limits);
    CURL* e = nullptr;
    // The order keeps a request with a bad address or limits from opening the library at all.
    if (problem.empty() && !(ready() && (e = lib_->easy_init()))) problem = "downloads are not available";
    if (!problem.empty()) {
        t->result.state = State::Failed;
        t->result.error = problem;
        log_.error(t->method + " " + t->url + " refused: " + problem);
        transfers_.emplace(id, std::move(t));
        return id;
    }
    lib_->easy_setopt(e, CURLOPT_URL, t->url.c_str());
    if (t->method == "POST") {
        // Curl does not copy these bytes, which is why the body is moved into the Transfer first.
        // The explicit size lets a body with zero bytes in it go out whole.
        lib_->easy_setopt(e, CURLOPT_POSTFIELDS, t->post_body.data());
        lib_->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->post_body.size()));
        if (!t->content_type.empty()) {
            // Curl keeps using this list during the transfer, so it is freed with the Transfer and
            // not here.
            t->headers = lib_->slist_append(nullptr, ("Content-Type: " + t->content_type).c_str());
            t->free_headers = lib_->slist_free_all;
        }
        lib_->easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    }
#if LIBCURL_VERSION_NUM >= 0x075500
    lib_->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    lib_->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols(t->url));
#else
    lib_->easy_setopt(e, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    lib_->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS,
                     starts_secure(t->url) ? long(CURLPROTO_HTTPS) : long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // A body is never sent on to wherever a redirect points.
    lib_->easy_setopt(e, CURLOPT_FOLLOWLOCATION, t->method == "GET" ? 1L : 0L);
    lib_->easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    lib_->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    lib_->easy_setopt(e, CURLOPT_TIMEOUT_MS, web_timeout_ms(limits.timeout));
    // An answer that announces its length is refused before it comes; one that does not is
    // cut off by the body as it grows.
    auto most = static_cast<curl_off_t>(std::min<std::size_t>(limits.max_bytes, INT64_MAX));
    // The clamp above keeps a limit beyond INT64_MAX from turning negative in the signed type.
    lib_->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, most);
    lib_->easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    lib_->easy_setopt(e, CURLOPT_WRITEDATA, &t->body);
    lib_->easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    // The way back from a curl handle to its Transfer, read in pump when the transfer completes.
    lib_->easy_setopt(e, CURLOPT_PRIVATE, t.get());
    lib_->easy_setopt(e, CURLOPT_USERAGENT, "Henstorm (desktop)");
    lib_->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (lib_->multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        // The Transfer's own easy is still null here, so nothing later frees this handle a second
        // time.
        lib_->easy_cleanup(e);
        t->result.state = State::Failed;
        t->result.error = "could not start the download";
        log_.error(t->method + " " + t->url + ": " + t->result.error);
    } else {
        t->easy = e;
        // Counted by hand because pump returns early at zero and would not make the first
        // multi_perform, which then overwrites the count with curl's own.
        ++running_;
        log_.info(t->method + " " + t->url + " (" + kind_name(kind) + ", up to " + std::to_string(limits.max_bytes) +
                  " bytes, " + seconds_text(limits.timeout) + " s)");
    }
    // Moving the unique_ptr leaves the Transfer where it is, so the pointers given to curl above
    // stay good.
    transfers_.emplace(id, std::move(t));
    return id;
}

void CurlWeb::pump() {
    if (!multi_ || running_ == 0) return;
    auto* multi = static_cast<CURLM*>(multi_);
    // The count may drop to zero here while completed messages still wait. They are drained in
    // this same call, as the next one would return early.
    lib_->multi_perform(multi, &running_);
    int left = 0;
    while (CURLMsg* m = lib_->multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        lib_->easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
        // The message is not valid once finish removes the handle, so its result is passed by
        // value and m is not read again.
        if (t) finish(*t, m->data.result);
    }
}

void CurlWeb::finish(Transfer& t, int curl_code) {
    long status = 0;
    lib_->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    Result& r = t.result;
    r.status = static_cast<int>(status);
    // The body's own limit is tested first, since stopping it reaches here as a plain write error.
    // The first matching case wins: a complete answer with status 404 passes the curl cases and
    // becomes "HTTP 404".
    if (t.body.over_limit() || curl_code == CURLE_FILESIZE_EXCEEDED)
        r.error = "answer larger than " + std::to_string(t.limits.max_bytes) + " bytes";
    else if (curl_code == CURLE_OPERATION_TIMEDOUT)
        r.error = "no answer within " + seconds_text(t.limits.timeout) + " s";
    else if (curl_code == CURLE_UNSUPPORTED_PROTOCOL && starts_secure(t.url))
        r.error = "refused a redirect away from https";
    else if (curl_code != CURLE_OK)
        r.error = t.error[0] ? t.error : lib_->easy_strerror(static_cast<CURLcode>(curl_code));
    else if (status < 200 || status > 299)
        r.error = "HTTP " + std::to_string(status);
    // An empty error text is what marks success, so every failing case above has to set one.
    if (r.error.empty()) {
        r.state = State::Done;
        log_.info(t.method + " " + t.url + ": " + std::to_string(t.body.size()) + " bytes");
        t.body.take_into(r);
    } else {
        r.state = State::Failed;
        log_.error(t.method + " " + t.url + " failed: " + r.error);
        // A refused post keeps the server's own words on why.
        if (t.method == "POST" && status >= 300 && !t.body.over_limit()) t.body.take_into(r);
    }
    // Comes last because the status and the error text are read through the handle and the library
    // first. Clearing easy tells cancel and the destructor that it is gone.
    lib_->multi_remove_handle(static_cast<CURLM*>(multi_), t.easy);
    lib_->easy_cleanup(t.easy);
    t.easy = nullptr;
}

Web::Result CurlWeb::poll(int id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return {State::Failed, {}, {}, "unknown request"};
    // Pumping moves the other running transfers along too, so polling one id can complete several.
    // A settled result is returned again without touching curl.
    if (it->second->result.state == State::Pending) pump();
    return it->second->result;
}

void CurlWeb::cancel(int id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    Transfer& t = *it->second;
    // A finished or refused transfer has no handle, so for it just the entry goes; a later poll of
    // the id answers "unknown request".
    if (t.easy) {
        lib_->multi_remove_handle(static_cast<CURLM*>(multi_), t.easy);
        lib_->easy_cleanup(t.easy);
        log_.info(t.method + " " + t.url + " abandoned");
        // Keeps the count right until the next multi_perform: cancelling the sole running transfer
        // takes it from 1 to 0, and pump then has nothing to do.
        if (running_ > 0) --running_;
    }
    transfers_.erase(it);
}

}  // namespace hs::desktop

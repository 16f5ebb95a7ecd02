/*
 * Runs GET and POST requests through the browser's asynchronous fetching and keeps each outcome
 * until it is asked for. A request gets an id and a heap-held record, is checked against the
 * shared request rules, then handed to the browser. The browser's callback finds the record again
 * through a raw pointer and writes the result there, and polling reads it by id. Records stay in
 * the map after they finish, so a caller has to cancel an id to release its answer.
 */
#include "backends/desktop/fetch_web.h"

#include <emscripten/fetch.h>

#include <cstring>

#include "backends/desktop/web_request.h"

namespace hs::desktop {

// One request from start to cancel. It owns the strings and the header array whose addresses are
// given to the fetch, so it must outlive the fetch.
struct FetchWeb::Transfer {
    FetchWeb* owner = nullptr;
    int id = 0;
    std::string url;
    Kind kind = Kind::Text;
    Limits limits;
    std::string method = "GET", post_body, content_type;
    // Name and value pairs ended by a null; begin() fills the second slot for a POST.
    const char* headers[3] = {"Content-Type", nullptr, nullptr};
    emscripten_fetch_t* fetch = nullptr;  // while on its way
    Result result;
};

FetchWeb::FetchWeb(std::string log_path) : log_("web", std::move(log_path)) {}

FetchWeb::~FetchWeb() {
    for (auto& [id, t] : transfers_)
        if (t->fetch) emscripten_fetch_close(t->fetch);  // aborts; its callbacks do not run
}

int FetchWeb::start(std::string_view url, Kind kind, Limits limits) {
    auto t = std::make_unique<Transfer>();
    t->url = std::string(url);
    t->kind = kind;
    t->limits = limits;
    return begin(std::move(t));
}

// The kind stays Text, so the answer to a post is handled as text.
int FetchWeb::post(std::string_view url, std::string body, std::string_view content_type, Limits limits) {
    auto t = std::make_unique<Transfer>();
    t->url = std::string(url);
    t->limits = limits;
    t->method = "POST";
    t->post_body = std::move(body);
    t->content_type = std::string(content_type);
    return begin(std::move(t));
}

int FetchWeb::begin(std::unique_ptr<Transfer> t) {
    // Refused requests use up an id too: the caller always gets one, and learns of the failure
    // from poll().
    int id = next_id_++;
    t->owner = this;
    t->id = id;
    const Limits limits = t->limits;
    if (std::string problem = desktop::web_request_problem(t->url, limits); !problem.empty()) {
        t->result.state = State::Failed;
        t->result.error = problem;
        log_.error(t->method + " " + t->url + " refused: " + problem);
        transfers_.emplace(id, std::move(t));
        return id;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, t->method.c_str());
    if (t->method == "POST") {
        t->headers[1] = t->content_type.c_str();
        attr.requestHeaders = t->headers;
        attr.requestData = t->post_body.data();
        attr.requestDataSize = t->post_body.size();
    }
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(desktop::web_timeout_ms(limits.timeout));
    // The map holds unique_ptrs, so this address stays good when the record is moved in below and
    // when the map rehashes.
    attr.userData = t.get();
    attr.onsuccess = &FetchWeb::on_success;
    attr.onerror = &FetchWeb::on_error;
    t->fetch = emscripten_fetch(&attr, t->url.c_str());
    if (!t->fetch) {
        t->result.state = State::Failed;
        t->result.error = "could not start the download";
        log_.error(t->method + " " + t->url + ": " + t->result.error);
    } else {
        log_.info(t->method + " " + t->url + " (up to " + std::to_string(limits.max_bytes) + " bytes, " +
                  desktop::seconds_text(limits.timeout) + " s)");
    }
    transfers_.emplace(id, std::move(t));
    return id;
}

// A plain function pointer carries no object, so the owner is reached through the record.
void FetchWeb::on_success(emscripten_fetch_t* fetch) {
    auto* t = static_cast<Transfer*>(fetch->userData);
    t->owner->finish(fetch, true);
}

void FetchWeb::on_error(emscripten_fetch_t* fetch) {
    auto* t = static_cast<Transfer*>(fetch->userData);
    t->owner->finish(fetch, false);
}

void FetchWeb::finish(emscripten_fetch_t* fetch, bool ok) {
    auto* t = static_cast<Transfer*>(fetch->userData);
    Result& r = t->result;
    const unsigned short status = fetch->status;
    r.status = status;
    desktop::WebBody body(t->kind, t->limits.max_bytes);
    // Success needs both the success callback and a 2xx status.
    if (ok && status >= 200 && status <= 299) {
        if (!body.append(fetch->data, static_cast<std::size_t>(fetch->numBytes)))
            r.error = "answer larger than " + std::to_string(t->limits.max_bytes) + " bytes";
    } else if (status == 0) {
        // No status: the browser does not say which of these it was.
        r.error = "no answer within " + desktop::seconds_text(t->limits.timeout) +
                  " s, or the browser refused it (network, cross-origin rules)";
    } else {
        r.error = "HTTP " + std::to_string(status);
        // A refused post keeps the server's own words on why.
        if (t->method == "POST" && fetch->numBytes > 0 &&
            body.append(fetch->data, static_cast<std::size_t>(fetch->numBytes)))
            body.take_into(r);
    }
    // An empty error text is what marks success, so every failing branch above must set one.
    if (r.error.empty()) {
        r.state = State::Done;
        log_.info(t->method + " " + t->url + ": " + std::to_string(body.size()) + " bytes");
        body.take_into(r);
    } else {
        r.state = State::Failed;
        log_.error(t->method + " " + t->url + " failed: " + r.error);
    }
    // Cleared so that cancel() and the destructor do not close this fetch again. The close comes
    // last because it frees the data and status read above.
    t->fetch = nullptr;
    emscripten_fetch_close(fetch);
}

// Returns a copy and keeps the record, so a finished request can be polled repeatedly with the
// same answer.
Web::Result FetchWeb::poll(int id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return {State::Failed, {}, {}, "unknown request"};
    return it->second->result;
}

void FetchWeb::cancel(int id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    if (it->second->fetch) {
        emscripten_fetch_close(it->second->fetch);
        log_.info(it->second->method + " " + it->second->url + " abandoned");
    }
    // Also drops a finished result; from here on poll() answers "unknown request" for this id.
    transfers_.erase(it);
}

}  // namespace hs::desktop

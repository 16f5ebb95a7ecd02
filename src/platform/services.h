// The phone's services, one small interface each. The desktop backend gives stand-ins, the
// headless backend recorders; game code tests a service for presence before using it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hs {

// The host application's helper object: one method called with one string. Its answers
// come back through Engine::send_message to the object "Util".
class HostBridge {
public:
    virtual ~HostBridge() = default;
    // False when there is no host to talk to; messages are then dropped by the caller.
    virtual bool available() = 0;
    virtual void invoke(std::string_view java_class, std::string_view method, std::string_view message) = 0;
};

// Interstitial and banner adverts. Rewarded adverts go through the host bridge.
class Adverts {
public:
    virtual ~Adverts() = default;
    virtual void request_interstitial() = 0;
    virtual void show_banner() = 0;
    virtual void hide_banner() = 0;
    // Whether a banner really shows here; where none does (no banner service), screens keep
    // no room for one.
    virtual bool shows_banners() const = 0;
};

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void screen_view(std::string_view name) = 0;
};

// The online leaderboards. Nothing waits for an answer: sign-in may finish later or never.
class Leaderboards {
public:
    virtual ~Leaderboards() = default;
    virtual bool signed_in() = 0;
    virtual void sign_in() = 0;
    virtual void submit(std::string_view board_id, long score) = 0;
    virtual void show_boards() = 0;
};

// Web downloads, polled on the game thread (a sequence awaits `until` the state is not pending).
enum class WebKind { Text, Image };
enum class WebState { Pending, Done, Failed };
struct WebLimits {
    std::size_t max_bytes = 4u << 20;  // a longer answer fails
    double timeout = 15;               // real seconds before a pending request fails
};
struct WebResult {
    WebState state = WebState::Pending;
    std::string text;            // WebKind::Text
    std::vector<uint8_t> bytes;  // WebKind::Image: the encoded picture as downloaded
    std::string error;           // WebState::Failed
    int status = 0;              // the HTTP status when an answer came; a refused post
                                 // ("HTTP 409") keeps the server's answer in `text`
};

class Web {
public:
    using Kind = WebKind;
    using State = WebState;
    using Limits = WebLimits;
    using Result = WebResult;

    virtual ~Web() = default;
    // Starts a GET and returns its id (above 0).
    virtual int start(std::string_view url, Kind kind, Limits limits = Limits()) = 0;
    // Starts a POST of `body` (never logged: it may carry a secret), answered as text and
    // never redirected. 0 where the backend cannot post; polling 0 reads as failed.
    virtual int post(std::string_view url, std::string body, std::string_view content_type,
                     Limits limits = Limits()) {
        (void)url, (void)body, (void)content_type, (void)limits;
        return 0;
    }
    // The request's state; the answer once done. An unknown id reads as failed.
    virtual Result poll(int id) = 0;
    // Abandons a pending request, or releases a finished one; the id is unknown afterwards.
    virtual void cancel(int id) = 0;
};

// True for an "http://" or "https://" address with a host and no blanks or control characters.
bool is_web_address(std::string_view url);

// Opens a web address in the browser (or the store). Any address other than http(s) is
// refused before it reaches the backend.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    bool open(std::string_view url) { return is_web_address(url) && launch(url); }

protected:
    virtual bool launch(std::string_view url) = 0;
};

// Pictures made at run time from encoded bytes (a downloaded icon). A picture added under a
// name draws wherever an Image or a sprite names it, like the art's own sprites.
struct PictureLimits {
    std::size_t max_bytes = 1u << 20;  // encoded size
    int max_side = 1024;               // pixels, either side
};
enum class PictureState { Pending, Done, Failed };
class Pictures {
public:
    virtual ~Pictures() = default;
    // Decodes a PNG or JPEG from memory and shows it under name, replacing what was there.
    // False with the reason when the bytes are not such a picture, are damaged or exceed the
    // limits; the name then keeps what it showed before.
    virtual bool add(std::string_view name, const std::vector<uint8_t>& bytes, const PictureLimits& limits,
                     std::string* error) = 0;
    // The same without holding the game thread: the picture is checked at once and decoded
    // elsewhere where the platform can; poll() shows it once decoded. Here, by add() at once.
    virtual int start_add(std::string_view name, std::vector<uint8_t> bytes, const PictureLimits& limits) {
        Result& r = results_[++last_];
        r.state = add(name, bytes, limits, &r.error) ? PictureState::Done : PictureState::Failed;
        return last_;
    }
    // Pending until decoded; then Done (shown) or Failed (the reason in error), once, after which
    // the job is forgotten and reads as Failed.
    virtual PictureState poll(int job, std::string* error) {
        auto it = results_.find(job);
        if (it == results_.end()) return PictureState::Failed;
        const Result r = it->second;
        results_.erase(it);
        if (error) *error = r.error;
        return r.state;
    }
    // Gives up a job: what it decodes is never shown.
    virtual void cancel(int job) { results_.erase(job); }

private:
    struct Result {
        PictureState state = PictureState::Failed;
        std::string error;
    };
    std::unordered_map<int, Result> results_;
    int last_ = 0;
};

// Hands a picture file and a text to the platform's share mechanism.
class Sharing {
public:
    virtual ~Sharing() = default;
    virtual bool share_image(std::string_view path, std::string_view text) = 0;
};

class Device {
public:
    struct ScreenSize {
        int width = 0, height = 0;  // pixels
    };
    virtual ~Device() = default;
    virtual void vibrate() = 0;
    // Keeps the screen from sleeping while set (a level in play).
    virtual void set_keep_awake(bool keep) = 0;
    virtual ScreenSize screen_size() const = 0;
    // Ends the application after the current frame.
    virtual void quit() = 0;
};

// Writes the last drawn frame as a PNG file; run it at the end of a frame. The renderer
// provides it.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    virtual bool capture_png(const std::string& path) = 0;
};

// Every service the engine carries; any may be absent.
struct Services {
    std::unique_ptr<HostBridge> host;
    std::unique_ptr<Adverts> adverts;
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<Leaderboards> leaderboards;
    std::unique_ptr<Web> web;
    std::unique_ptr<UrlOpener> url;
    std::unique_ptr<Sharing> sharing;
    std::unique_ptr<Device> device;
    std::unique_ptr<ScreenCapture> capture;
    std::unique_ptr<Pictures> pictures;
};

}  // namespace hs

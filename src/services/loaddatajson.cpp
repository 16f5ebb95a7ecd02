/*
 * Fetches a JSON list of games through a chain of coroutines and puts one of them on the panel.
 * on_enable starts checkInternetConnection, whose success shows the panel and starts Check; Check
 * stores the text in jsondata and calls LoadJson, which parses it and goes on to ShowGameADS, and
 * that starts Getimage for the icon. The downloads go through begin, done and finish, which keep
 * requests_ in step with what is in flight so that on_disable can cancel it. A step that fails
 * ends the chain there.
 */
#include "services/loaddatajson.h"

#include <charconv>
#include <cstdint>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/outside_text.h"
#include "platform/ui.h"
#include "services/send_msg_android_util.h"

namespace hs {

namespace {

// A member's text form: a string as it is, anything else as JSON.
std::string text_of(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// "number": a whole JSON number or a string of decimal digits, within the int range.
bool read_number(const json& v, int& out) {
    // True for signed and unsigned integers alike; 3.0 is a floating-point number and is refused
    // further down.
    if (v.is_number_integer()) {
        // Unsigned values are compared as unsigned, because one above the int64_t range would turn
        // negative in the signed read and slip past the upper bound. 2147483647 passes, 2147483648
        // does not.
        if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(INT32_MAX)
                                   : v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
            return false;
        out = static_cast<int>(v.get<int64_t>());
        return true;
    }
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty()) return false;
    // from_chars skips no spaces and takes no plus sign. "12" is consumed to its end and accepted,
    // "12x" stops at the x and fails the end test, and "99999999999" sets ec because it does not
    // fit an int.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

namespace {
// Appends games to out as it goes, so a failure halfway leaves some behind; parse_promo_list
// clears them.
bool parse_into(std::string_view text, PromoList& out, std::string& error) {
    // The last argument turns exceptions off: bad text yields a discarded value instead of a
    // throw.
    json j = json::parse(text.begin(), text.end(), nullptr, false);
    // The comma expression stores the reason and then returns false, here and in the checks below.
    if (j.is_discarded()) return error = "not JSON", false;
    if (!j.is_object()) return error = "not a JSON object", false;
    auto more = j.find("moregame");
    auto amount = j.find("amount");
    if (more == j.end() || !more->is_object()) return error = "no \"moregame\" object", false;
    if (amount == j.end() || !amount->is_object()) return error = "no \"amount\" object", false;
    auto number = amount->find("number");
    int n = 0;
    if (number == amount->end() || !read_number(*number, n))
        return error = "\"number\" is not a whole number", false;
    // Entries are counted as they are found, so an announced count far beyond the list
    // costs no more than the list itself.
    for (int k = 1; k <= n; ++k) {
        // Keys are the strings "1" to "N". With N = 3 and only "1" and "2" present, the lookup
        // fails at k = 3 and reports 3 announced, 2 found. An N of zero or less skips the loop and
        // gives an accepted, empty list.
        auto game = more->find(std::to_string(k));
        if (game == more->end())
            return error = "announces " + std::to_string(n) + " games but has " + std::to_string(k - 1),
                   false;
        if (!game->is_object()) return error = "game " + std::to_string(k) + " is not an object", false;
        auto name = game->find("name"), link = game->find("link"), icon = game->find("icon");
        if (name == game->end() || link == game->end() || icon == game->end())
            return error = "game " + std::to_string(k) + " lacks its name, link or icon", false;
        // text_of lets a member be something other than a string: a name of 7 becomes "7".
        out.games.emplace_back(text_of(*name), text_of(*link), text_of(*icon));
    }
    out.number = n;
    return true;
}
}  // namespace

// Resets out before parsing, so games from an earlier call cannot mix with the new ones. error is
// written only on failure.
bool parse_promo_list(std::string_view text, PromoList& out, std::string& error) {
    out = PromoList{};
    if (parse_into(text, out, error)) return true;
    out = PromoList{};  // nothing of a rejected list is kept
    return false;
}

// More lenient than parse_into: a missing member reads as an empty string instead of rejecting the
// game.
void read_field(const json& j, Listgame& out, const ReadContext&) {
    if (!j.is_object()) throw FieldError("expected {\"name\", \"link\", \"icon\"}");
    out = Listgame(j.value("name", ""), j.value("link", ""), j.value("icon", ""));
}
// linkimg is written under "icon", the key read_field takes it from.
json write_field(const Listgame& v) { return {{"name", v.name}, {"link", v.link}, {"icon", v.linkimg}}; }

// Hidden on creation and whenever shown; the probe starts with the panel's screen.
void Loaddatajson::awake() {
    if (showads) showads->hide();
}

void Loaddatajson::on_enable() {
    if (showads) showads->hide();
    // started_ keeps a second enable from starting another probe; on_disable clears it, so the
    // next showing probes afresh.
    if (!started_) {
        started_ = true;
        start_sequence(checkInternetConnection());
    }
}

// Leaving the screen abandons what is still downloading.
void Loaddatajson::on_disable() {
    // finish removes its id from requests_, so what is left here has not been collected yet.
    if (Web* web = engine().services().web.get())
        for (int id : requests_) web->cancel(id);
    requests_.clear();
    if (Pictures* pictures = engine().services().pictures.get(); pictures && decoding_) pictures->cancel(decoding_);
    decoding_ = 0;
    started_ = false;
}

// Returns 0 when there is no web service or no address, which callers take as the signal to stop.
// Otherwise the id stays in requests_ until finish or on_disable removes it.
int Loaddatajson::begin(std::string_view url, WebKind kind, std::size_t max_bytes) {
    Web* web = engine().services().web.get();
    if (!web || url.empty()) return 0;
    WebLimits limits;
    limits.max_bytes = max_bytes;
    limits.timeout = downloadSeconds;
    const int id = web->start(url, kind, limits);
    requests_.push_back(id);
    return id;
}

// Without a web service this answers true, so a waiting coroutine moves on to finish and gets a
// Failed result instead of waiting forever.
bool Loaddatajson::done(int id) const {
    Web* web = engine().services().web.get();
    return !web || web->poll(id).state != WebState::Pending;
}

// Copies the result out before cancelling the request and dropping its id. Call it once done(id)
// is true, since a pending request would be cancelled unfinished.
WebResult Loaddatajson::finish(int id) {
    Web* web = engine().services().web.get();
    if (!web) return WebResult{WebState::Failed, {}, {}, "no web service"};
    WebResult r = web->poll(id);
    web->cancel(id);
    std::erase(requests_, id);
    return r;
}

Task Loaddatajson::checkInternetConnection() {
    // The probe borrows the list's size limit; its text is not used, only whether it arrived.
    const int id = begin(urlCheck, WebKind::Text, settings::PromotionListMaxBytes);
    if (!id) co_return;  // no address, no request: the panel stays hidden
    co_await until([this, id] { return done(id); });
    const WebResult probe = finish(id);
    if (probe.state != WebState::Done) {
        if (showads) showads->hide();
        co_return;
    }
    if (showads) showads->show();
    start_sequence(Check());
}

Task Loaddatajson::Check() {
    const int id = begin(urlList, WebKind::Text, settings::PromotionListMaxBytes);
    if (!id) co_return;
    co_await until([this, id] { return done(id); });
    WebResult list = finish(id);
    if (list.state != WebState::Done) {
        HS_INFO("Error .. %s", printable(list.error).c_str());
        co_return;
    }
    // The field keeps the whole text, while the log line gets it cut at 2000 bytes.
    jsondata = std::move(list.text);
    HS_INFO("Found ... ==>%s<==", printable(jsondata, 2000).c_str());
    LoadJson();
}

// Works from jsondata alone, so as a registered operation it can run again without a download. The
// old list is dropped first; after a rejection valuechek is 0 and Listlinkgame empty, and
// ShowGameADS then does nothing.
void Loaddatajson::LoadJson() {
    Listlinkgame.clear();
    _getdata = jsondata;
    PromoList list;
    std::string error;
    if (!parse_promo_list(_getdata, list, error)) {
        // The panel keeps whatever it showed; nothing is picked from a list that is not there.
        valuechek = 0;
        HS_WARN("promotion list rejected: %s", error.c_str());
        return;
    }
    valuechek = list.number;
    Listlinkgame = std::move(list.games);
    ShowGameADS();
}

void Loaddatajson::ShowGameADS() {
    if (valuechek < 1 || Listlinkgame.empty()) return;
    // Both fields are registered and may be changed separately, so the smaller one bounds the
    // pick: valuechek 5 with 3 games gives 3.
    const int count = std::min(valuechek, static_cast<int>(Listlinkgame.size()));
    const Listgame& game = Listlinkgame[static_cast<std::size_t>(engine().random.range(0, count))];
    if (showads)
        if (SceneObject* label = showads->find_child("name"))
            if (Text* t = label->get<Text>())
                t->set_text(bounded_text(game.name, settings::PromotionNameMaxChars, settings::PromotionNameMaxLines));
    // urlimg receives the game's link, which ClicAds opens; the icon address that Getimage
    // downloads goes into urlicon.
    urlimg = game.link;
    urlicon = game.linkimg;
    start_sequence(Getimage());
}

Task Loaddatajson::Getimage() {
    const int id = begin(urlicon, WebKind::Image, settings::PromotionIconMaxBytes);
    if (!id) co_return;
    co_await until([this, id] { return done(id); });
    WebResult icon = finish(id);
    Pictures* pictures = engine().services().pictures.get();
    std::string error = icon.error;
    PictureLimits limits;
    limits.max_bytes = settings::PromotionIconMaxBytes;
    limits.max_side = settings::PromotionIconMaxSide;
    // Starts as Failed so that a failed download or a missing picture service skips decoding and
    // ends in the warning below.
    PictureState state = PictureState::Failed;
    if (icon.state == WebState::Done && pictures) {
        // Decoded off the game thread where the platform can, within a time limit.
        decoding_ = pictures->start_add(kIconPicture, std::move(icon.bytes), limits);
        const double give_up = engine().time.unscaled_time + settings::PromotionIconDecodeSeconds;
        // The captured locals live in the coroutine's frame, so the references stay valid between
        // polls. The wait ends when decoding finishes or the deadline passes, whichever is first.
        co_await until([&] {
            state = pictures->poll(decoding_, &error);
            return state != PictureState::Pending || engine().time.unscaled_time >= give_up;
        });
        // Still pending here means the deadline passed; the state is not Done, so the warning
        // below logs this error.
        if (state == PictureState::Pending) {
            pictures->cancel(decoding_);
            error = "not decoded within " + std::to_string(int(settings::PromotionIconDecodeSeconds)) + " s";
        }
        // Zero tells on_disable that no decode is left to cancel.
        decoding_ = 0;
    }
    if (state != PictureState::Done) {
        // The panel keeps the picture it has (its default one, or the last good icon).
        HS_WARN("promotion icon %s not shown: %s", printable(urlicon).c_str(),
                pictures ? error.c_str() : "no pictures on this platform");
        co_return;
    }
    if (showads)
        if (Image* image = showads->get<Image>()) image->sprite = std::string(kIconPicture);
}

Task Loaddatajson::Wait() {
    co_await wait(1.0);
    ShowGameADS();
}

void Loaddatajson::ClicAds() {
    // UrlOpener takes http(s) addresses only; a link of any other kind, or none, opens nothing.
    if (UrlOpener* url = engine().services().url.get()) url->open(urlimg);
}

void Loaddatajson::reflect(TypeBuilder<Loaddatajson>& t) {
    t.field("_getdata", &Loaddatajson::_getdata);
    t.field("showads", &Loaddatajson::showads);
    t.field("jsondata", &Loaddatajson::jsondata);
    t.field("urlimg", &Loaddatajson::urlimg);
    t.field("urlicon", &Loaddatajson::urlicon);
    t.field("valuechek", &Loaddatajson::valuechek);
    t.field("Listlinkgame", &Loaddatajson::Listlinkgame);
    t.field("urlCheck", &Loaddatajson::urlCheck);
    t.field("urlList", &Loaddatajson::urlList);
    t.field("downloadSeconds", &Loaddatajson::downloadSeconds);
    t.operation("LoadJson", &Loaddatajson::LoadJson);
    t.operation("ShowGameADS", &Loaddatajson::ShowGameADS);
    t.operation("ClicAds", &Loaddatajson::ClicAds);
}

}  // namespace hs

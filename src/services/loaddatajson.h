// The cross-promotion panel. Loaddatajson probes the network, downloads the promotion
// server's list of the maker's other games, shows one picked at random (its name and its
// downloaded icon) on the panel `showads`, and opens the game's link when the panel is
// clicked. The panel stays hidden while the network or the list is not there, and without
// addresses (settings.h) no request is made at all.
//
// It must sit on an object other than `showads` (a parent, say): hiding the panel would
// otherwise stop its own downloads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "services/settings.h"

namespace hs {

// One promoted game.
class Listgame {
public:
    std::string name, link, linkimg;

    Listgame() = default;
    Listgame(std::string n, std::string l, std::string img)
        : name(std::move(n)), link(std::move(l)), linkimg(std::move(img)) {}

    const std::string& Name() const { return name; }
    void set_Name(std::string v) { name = std::move(v); }
    const std::string& Link() const { return link; }
    void set_Link(std::string v) { link = std::move(v); }
    const std::string& Linkimg() const { return linkimg; }
    void set_Linkimg(std::string v) { linkimg = std::move(v); }
    bool operator==(const Listgame&) const = default;
};

// The list as the promotion server serves it: {"amount": {"number": N}, "moregame": {"1":
// {"name", "link", "icon"}, ... "N": {...}}}. N may be a number or a string of digits;
// entries past N are ignored. Not JSON, a member missing, N not a whole number, or fewer
// entries than N: rejected, with the reason in error.
struct PromoList {
    int number = 0;
    std::vector<Listgame> games;
};
bool parse_promo_list(std::string_view text, PromoList& out, std::string& error);

// A game of the list as the registry shows it: {"name", "link", "icon"}.
void read_field(const json& j, Listgame& out, const ReadContext&);
json write_field(const Listgame& v);

class Loaddatajson : public Component {
public:
    std::string _getdata;  // the last list text handed to the parser
    ObjectRef showads;     // the panel: an Image, and a child "name" with a Text
    std::string jsondata;  // the downloaded list text
    std::string urlimg;    // the link of the game on show
    std::string urlicon;   // its icon address
    int valuechek = 0;     // the number of games the list announced
    std::vector<Listgame> Listlinkgame;

    // Where to look; the settings unless a test points them elsewhere.
    std::string urlCheck{settings::PromotionProbeUrl}, urlList{settings::PromotionListUrl};
    double downloadSeconds = settings::PromotionDownloadSeconds;

    Task checkInternetConnection();
    Task Check();
    void LoadJson();
    void ShowGameADS();
    Task Getimage();
    Task Wait();
    void ClicAds();

    void awake() override;
    void on_enable() override;
    void on_disable() override;

    static void reflect(TypeBuilder<Loaddatajson>& t);

    // The name the icon is drawn under once downloaded.
    static constexpr std::string_view kIconPicture = "promo_icon";

private:
    // Starts a download and remembers it, so that leaving the screen abandons it.
    int begin(std::string_view url, WebKind kind, std::size_t max_bytes);
    WebResult finish(int id);
    bool done(int id) const;

    std::vector<int> requests_;  // downloads in flight
    int decoding_ = 0;           // the icon being decoded, or 0
    bool started_ = false;
};

}  // namespace hs

// The promotion list's rules and the panel's flow on a headless engine (downloads answered
// from files by the web recorder). Downloads over real sockets are in promo_desktop_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "backends/headless/headless.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/scenes.h"
#include "platform/ui.h"
#include "services/loaddatajson.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

// Each row gives a text, whether it must parse, the number it announces and how many games are
// kept. A string count such as "2" reads like the number 2, key order does not matter, and unknown
// keys such as "x" are passed over.
TEST(PromoList, ReadsTheGamesItAnnounces) {
    struct Case {
        const char* text;
        bool ok;
        int number;
        std::size_t games;
    };
    const Case cases[] = {
        {R"({"amount": {"number": 2}, "moregame": {"1": {"name": "A", "link": "a", "icon": "ia"},
            "2": {"name": "B", "link": "b", "icon": "ib"}}})",
         true, 2, 2},
        {R"({"moregame": {"2": {"name": "B", "link": "b", "icon": "ib"},
            "1": {"name": "A", "link": "a", "icon": "ia"}}, "amount": {"number": "2"}, "x": 1})",
         true, 2, 2},
        // Entries past the announced number are ignored.
        {R"({"amount": {"number": 1}, "moregame": {"1": {"name": "A", "link": "a", "icon": "ia"},
            "2": {"name": "B", "link": "b", "icon": "ib"}}})",
         true, 1, 1},
        {R"({"amount": {"number": 0}, "moregame": {}})", true, 0, 0},
        // Fewer than announced, a gap, leading zeros.
        {R"({"amount": {"number": 3}, "moregame": {"1": {"name": "A", "link": "a", "icon": "ia"},
            "2": {"name": "B", "link": "b", "icon": "ib"}}})",
         false, 0, 0},
        {R"({"amount": {"number": 2}, "moregame": {"1": {"name": "A", "link": "a", "icon": "ia"},
            "3": {"name": "C", "link": "c", "icon": "ic"}}})",
         false, 0, 0},
        {R"({"amount": {"number": 1}, "moregame": {"01": {"name": "A", "link": "a", "icon": "ia"}}})", false,
         0, 0},
        // Malformed.
        {"not json", false, 0, 0},
        {"[1, 2]", false, 0, 0},
        {R"({"amount": {"number": 1}})", false, 0, 0},
        {R"({"moregame": {}})", false, 0, 0},
        {R"({"amount": {"number": "two"}, "moregame": {}})", false, 0, 0},
        {R"({"amount": {"number": 1.5}, "moregame": {}})", false, 0, 0},
        {R"({"amount": {"number": 99999999999}, "moregame": {}})", false, 0, 0},
        {R"({"amount": {"number": 1}, "moregame": {"1": "A"}})", false, 0, 0},
        {R"({"amount": {"number": 1}, "moregame": {"1": {"name": "A", "link": "a"}}})", false, 0, 0},
        // A count far beyond the list costs nothing but the list.
        {R"({"amount": {"number": 2147483647}, "moregame": {}})", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PromoList list;
        std::string error;
        EXPECT_EQ(parse_promo_list(c.text, list, error), c.ok) << error;
        // The size is checked for rejected rows too: a refused text must leave no games behind,
        // even when its first entries were good.
        EXPECT_EQ(list.games.size(), c.games);
        if (c.ok) {
            EXPECT_EQ(list.number, c.number);
        } else {
            // A refusal has to come with a reason for the caller.
            EXPECT_FALSE(error.empty());
        }
    }
}

// The name is the JSON number 7 and must arrive as the text "7", not be refused for its type.
TEST(PromoList, TakesEachValueAsItsText) {
    PromoList list;
    std::string error;
    ASSERT_TRUE(parse_promo_list(
        R"({"amount": {"number": 1}, "moregame": {"1": {"name": 7, "link": "l", "icon": "i"}}})", list,
        error));
    EXPECT_EQ(list.games[0], Listgame("7", "l", "i"));
}

// The sprite "promo_default" and the text "More games" are the defaults that later tests expect to
// see when nothing was loaded. open() searches this text for the exact spelling of the
// Loaddatajson type, so keep its spacing.
constexpr const char* kPanel = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Promotion", "components": [{"type": "Loaddatajson", "showads": "Canvas/Promotion/showads"}],
     "children": [
      {"name": "showads", "components": [{"type": "UIRect", "size": [300, 300]},
                                         {"type": "Image", "sprite": "promo_default"}],
       "children": [{"name": "name", "components": [{"type": "Text", "text": "More games"}]}]}]}
  ]}
]})";

class PromoPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("henstorm-promo-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder with the same name.
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "www");
        std::ofstream(dir / "scenes" / "Menu.json") << kPanel;
        engine = headless::make_engine();
        engine->scenes().set_folder(dir.string());
        rec = headless::recorders(*engine);
        rec.web->root = (dir / "www").string();
    }
    void TearDown() override {
        // The engine goes first, so that nothing is still using the folder when it is removed.
        engine.reset();
        fs::remove_all(dir);
    }
    // Call this before the frames that ask for the file, since open() already runs the downloads.
    void serve(const std::string& file, const std::string& body) {
        std::ofstream(dir / "www" / file) << body;
    }
    // Loads the menu with the panel pointed at the recorder's files, and runs a few frames.
    Loaddatajson& open(const char* probe, const char* list) {
        std::string panel = kPanel;
        auto put = [&](const char* key, const char* value) {
            // Null leaves the field out of the scene, so the component keeps its own default.
            if (!value) return;
            // 22 is the length of the matched text, quotes included. The replacement starts with
            // that same text, so a second put() finds it again and adds its field in front of the
            // first one.
            panel.replace(panel.find("\"type\": \"Loaddatajson\""), 22,
                          std::string("\"type\": \"Loaddatajson\", \"") + key + "\": \"" + value + "\"");
        };
        put("urlCheck", probe);
        put("urlList", list);
        std::ofstream(dir / "scenes" / "Menu.json") << panel;
        std::string error;
        EXPECT_TRUE(engine->scenes().load_now("Menu", &error)) << error;
        // The probe, the list and the icon follow one another over several frames; ten are enough
        // for all three, so tests can check the outcome as soon as this returns.
        for (int i = 0; i < 10; ++i) engine->frame(1.0f / 60);
        return *engine->find("Canvas/Promotion")->get<Loaddatajson>();
    }
    SceneObject& panel() { return *engine->find_path("Canvas/Promotion/showads"); }
    std::string label() { return panel().find_child("name")->get<Text>()->text(); }

    fs::path dir;
    std::unique_ptr<Engine> engine;
    headless::Recorders rec;
};

TEST_F(PromoPanelTest, WithoutAddressesNothingIsAskedAndThePanelStaysHidden) {
    open(nullptr, nullptr);
    EXPECT_TRUE(rec.web->requests.empty());
    EXPECT_FALSE(panel().active());
}

TEST_F(PromoPanelTest, AFailedProbeHidesThePanel) {
    open("https://promo.test/missing", "https://promo.test/adgame.txt");
    // The single request is the probe: once it fails, the list is not asked for.
    EXPECT_EQ(rec.web->requests.size(), 1u);
    EXPECT_FALSE(panel().active());
}

TEST_F(PromoPanelTest, AGoodListShowsOneGameAndItsIcon) {
    serve("probe", "ok");
    // The count is a string here, which the parser takes as well as a number.
    serve("adgame.txt", R"({"amount": {"number": "1"}, "moregame": {
        "1": {"name": "Egg Rush", "link": "https://store.test/egg", "icon": "https://promo.test/egg.png"}}})");
    // The picture has to be a real PNG, since the icon is shown only if it decodes; its width of
    // 64 is checked below.
    const uint8_t rgb[3] = {200, 40, 40};
    std::vector<uint8_t> png = headless::encode_png(64, 48, rgb);
    std::ofstream(dir / "www" / "egg.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    Loaddatajson& promo = open("https://promo.test/probe", "https://promo.test/adgame.txt");
    EXPECT_TRUE(panel().active());
    EXPECT_EQ(label(), "Egg Rush");
    EXPECT_EQ(promo.urlimg, "https://store.test/egg");
    const auto* icon = rec.pictures->shown(Loaddatajson::kIconPicture);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 64);
    // The sprite name and the picture's name are the same constant, which is how the image finds
    // the downloaded icon.
    EXPECT_EQ(panel().get<Image>()->sprite, Loaddatajson::kIconPicture);

    // A click opens the link held in urlimg, which is the game's page and not the icon's address.
    promo.ClicAds();
    ASSERT_EQ(rec.url->opened.size(), 1u);
    EXPECT_EQ(rec.url->opened[0].url, "https://store.test/egg");
}

TEST_F(PromoPanelTest, ARejectedListOrIconKeepsWhatThePanelShows) {
    serve("probe", "ok");
    // Two games are announced and one is given, so the whole list is refused. The probe did
    // answer, so the panel shows with its default text.
    serve("short.txt", R"({"amount": {"number": 2}, "moregame": {
        "1": {"name": "Egg Rush", "link": "https://store.test/egg", "icon": "https://promo.test/egg.png"}}})");
    Loaddatajson& promo = open("https://promo.test/probe", "https://promo.test/short.txt");
    EXPECT_TRUE(panel().active());
    EXPECT_TRUE(promo.Listlinkgame.empty());
    EXPECT_EQ(label(), "More games");
    promo.ClicAds();  // nothing loaded: no link to open
    EXPECT_TRUE(rec.url->opened.empty());

    // A list whose icon is not a picture: the name shows, the default picture stays.
    serve("list.txt", R"({"amount": {"number": 1}, "moregame": {
        "1": {"name": "Coop", "link": "file:///etc/passwd", "icon": "https://promo.test/bad.png"}}})");
    serve("bad.png", "<html>not a picture</html>");
    promo.urlList = "https://promo.test/list.txt";
    // Runs the whole check again on the live component, from the probe on, now with the new list
    // address.
    promo.start_sequence(promo.Check());
    for (int i = 0; i < 10; ++i) engine->frame(1.0f / 60);
    EXPECT_EQ(label(), "Coop");
    EXPECT_EQ(panel().get<Image>()->sprite, "promo_default");
    promo.ClicAds();  // only http(s) links open
    EXPECT_TRUE(rec.url->opened.empty());
}

// A name from the server is shown bounded: a name of 15,000 lines once took 27 s to lay out.
TEST_F(PromoPanelTest, AHugeNameIsShownCutToTwoLines) {
    serve("probe", "ok");
    std::string name;
    // Each turn adds five bytes, a backslash and an n among them, which the JSON reader turns into
    // a line break: 12,000 turns make 60,000 bytes, under the limit of 65,536.
    for (int i = 0; i < 12000; ++i) name += "Egg\\n";  // within the list's 64 KiB
    serve("adgame.txt", R"({"amount": {"number": 1}, "moregame": {"1": {"name": ")" + name +
                            R"(", "link": "https://store.test/egg", "icon": ""}}})");
    Loaddatajson& promo = open("https://promo.test/probe", "https://promo.test/adgame.txt");
    // The list itself is accepted, so the cut comes from showing the name and not from refusing
    // it.
    ASSERT_EQ(promo.Listlinkgame.size(), 1u);
    EXPECT_EQ(label(), "Egg\nEgg\u2026");
    EXPECT_EQ(promo.urlimg, "https://store.test/egg");
}

TEST_F(PromoPanelTest, EachGameIsPickedAboutAsOften) {
    // No addresses, so no download can replace the text that is put into jsondata by hand below.
    Loaddatajson& promo = open(nullptr, nullptr);
    promo.jsondata = R"({"amount": {"number": 3}, "moregame": {
        "1": {"name": "A", "link": "https://s.test/a", "icon": ""},
        "2": {"name": "B", "link": "https://s.test/b", "icon": ""},
        "3": {"name": "C", "link": "https://s.test/c", "icon": ""}}})";
    promo.LoadJson();
    std::map<std::string, int> seen;
    // With three equal chances each link is expected 1000 times, with a standard deviation of
    // about 26. The margin of 150 is more than five of those, so a fair pick practically never
    // fails.
    for (int i = 0; i < 3000; ++i) {
        promo.ShowGameADS();
        ++seen[promo.urlimg];
    }
    // Fails if a game is never picked, for instance when the last index is left out.
    ASSERT_EQ(seen.size(), 3u);
    for (auto& [link, n] : seen) EXPECT_NEAR(n, 1000, 150) << link;
}

}  // namespace
}  // namespace hs

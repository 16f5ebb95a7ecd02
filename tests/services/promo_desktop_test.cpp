// The promotion panel downloading through curl from a loopback server that the test runs
// and steps in turn with the frames, and a downloaded icon decoded into the art on SDL's
// offscreen driver. Built into henstorm_desktop_tests only (it needs curl and SDL).
#ifdef HENSTORM_DESKTOP_SERVICES

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../support/loopback_server.h"
#include "backends/desktop/curl_web.h"
#include "backends/headless/headless.h"
#include "backends/sdl/art_pictures.h"
#include "backends/sdl/sprite_art.h"
#include "game/game_types.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scenes.h"
#include "platform/ui.h"
#include "services/loaddatajson.h"
#include "services/settings.h"

namespace hs {
namespace {

// Drives the promotion panel through real downloads and then tests the decoding of pictures by
// itself. The fixture stages this small scene without activating it, so that a test can set the
// server's answers and the panel's addresses first. Activating the scene starts the flow: a probe,
// the list of games, then the icon, with server and engine stepped by turns on one thread. The
// last two tests need no server; they hand picture bytes to the art directly, first in one call
// and then through a worker that is polled.
constexpr const char* kPanel = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Promotion", "components": [{"type": "Loaddatajson", "showads": "Canvas/Promotion/showads"}],
     "children": [
      {"name": "showads", "components": [{"type": "UIRect"}, {"type": "Image", "sprite": "promo_default"}],
       "children": [{"name": "name", "components": [{"type": "Text", "text": "More games"}]}]}]}
  ]}
]})";

// Encodes a picture of one flat colour; only its size matters to the tests.
std::string png_bytes(int w, int h) {
    const uint8_t rgb[3] = {30, 160, 60};
    std::vector<uint8_t> p = headless::encode_png(w, h, rgb);
    return std::string(p.begin(), p.end());
}

// Joins an engine that uses curl with a loopback server and the staged panel. Each test adds its
// own list under "/adgame.txt" and calls run, then looks at the panel, the component and the
// collected log.
class PromoDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        // The log and the answers are cleared here because one test runs SetUp again on the same
        // fixture.
        logged.clear();
        server.answers.clear();
        set_log_sink([this](LogLevel, const std::string& line) { logged += line + "\n"; });
        engine = headless::make_engine();
        engine->services().web = std::make_unique<desktop::CurlWeb>();
        rec = headless::recorders(*engine);
        // Reading only stages the objects; the flow waits until run activates them.
        StagedScene staged = engine->scenes().read_text(kPanel);
        ASSERT_TRUE(staged.error.empty()) << staged.error;
        roots = staged.roots;
        ASSERT_EQ(roots.size(), 1u);
        promo = roots[0]->find_child("Promotion")->get<Loaddatajson>();
        server.answers["/probe"] = LoopbackServer::ok("ok");
        server.answers["/egg.png"] = LoopbackServer::ok(png_bytes(96, 96));
        // Answered as a success although it is no picture, so the failure shows up at the picture
        // check and not in the download.
        server.answers["/bad.png"] = LoopbackServer::ok("<html>no picture here</html>");
    }
    void TearDown() override {
        engine.reset();
        set_log_sink(nullptr);
    }
    // Writes a list that announces one number and carries another number of entries, so the two
    // can disagree. The number goes in as raw JSON: "3" gives a number and "\"3\"" a string.
    std::string list(const std::string& number, int entries, const std::string& icon = "/egg.png") const {
        std::string games;
        for (int k = 1; k <= entries; ++k)
            games += std::string(k > 1 ? ", " : "") + "\"" + std::to_string(k) + "\": {\"name\": \"Game " +
                     std::to_string(k) + "\", \"link\": \"https://store.test/" + std::to_string(k) +
                     "\", \"icon\": \"ICON\"}";
        std::string text = "{\"amount\": {\"number\": " + number + "}, \"moregame\": {" + games + "}}";
        // Ends only if the address put in does not itself contain "ICON".
        for (std::size_t at; (at = text.find("ICON")) != std::string::npos;)
            text.replace(at, 4, server.url(icon));
        return text;
    }
    // Opens the panel's screen and steps the server and the frames until the flow settles
    // (no download left) or a few seconds have passed.
    void run(const std::string& list_path) {
        // Addresses and time limit have to be in place before activate_staged, which starts the
        // flow.
        promo->urlCheck = server.url("/probe");
        promo->urlList = server.url(list_path);
        // Short enough that an unanswered list gives up well inside the 5 seconds allowed below.
        promo->downloadSeconds = 0.5;
        engine->activate_staged(roots);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            // The server has no thread of its own: without this step no request would be answered,
            // and without the frame the panel would not take up the answer.
            server.step();
            engine->frame(1.0f / 60);
            // Asked after the frame, so the sequences have had a turn before their count is read.
            if (promo->running_sequences() == 0) break;
        }
    }
    SceneObject& panel() { return *engine->find_path("Canvas/Promotion/showads"); }
    std::string label() { return panel().find_child("name")->get<Text>()->text(); }
    std::string sprite() { return panel().get<Image>()->sprite; }

    std::unique_ptr<Engine> engine;
    headless::Recorders rec;
    // The staged top objects, kept so that run can activate them.
    std::vector<SceneObject*> roots;
    Loaddatajson* promo = nullptr;
    LoopbackServer server;
    std::string logged;
};

// Which game is shown is left open. The test takes the number from the label and expects the
// matching link: "Game 2" goes with the address that ends in "/2".
TEST_F(PromoDownloadTest, AGoodListShowsAGameAndItsIcon) {
    server.answers["/adgame.txt"] = LoopbackServer::ok(list("3", 3));
    run("/adgame.txt");
    EXPECT_TRUE(panel().active());
    EXPECT_EQ(promo->valuechek, 3);
    ASSERT_EQ(promo->Listlinkgame.size(), 3u);
    EXPECT_EQ(label().substr(0, 5), "Game ");
    EXPECT_EQ(promo->urlimg, "https://store.test/" + label().substr(5));
    EXPECT_EQ(sprite(), Loaddatajson::kIconPicture);
    EXPECT_NE(logged.find("Found ... ==>"), std::string::npos);
}

// The number is the string "2" and there are four entries, so two games are taken and the other
// two left out.
TEST_F(PromoDownloadTest, ANumberGivenAsAStringCounts) {
    server.answers["/adgame.txt"] = LoopbackServer::ok(list("\"2\"", 4));  // entries past 2 ignored
    run("/adgame.txt");
    EXPECT_EQ(promo->valuechek, 2);
    EXPECT_EQ(promo->Listlinkgame.size(), 2u);
    EXPECT_NE(label(), "More games");
}

// In each case the probe succeeds and the list fails: too few entries, not JSON, one byte over the
// size limit, or no answer in time. The label, the picture and the list of games must stay as they
// were, with the reason in the log.
TEST_F(PromoDownloadTest, BadListsKeepThePanelAsItWas) {
    struct Case {
        const char* name;
        std::string answer;  // empty: never answered
        const char* logged;
    };
    const Case cases[] = {
        {"short list", LoopbackServer::ok(list("3", 2)), "announces 3 games but has 2"},
        {"not JSON", LoopbackServer::ok("<html>maintenance</html>"), "not JSON"},
        {"huge body", LoopbackServer::ok(std::string(settings::PromotionListMaxBytes + 1, ' ')),
         "Error .. answer larger than"},
        {"slow server", "", "Error .. no answer within"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case over with a new engine and panel, so nothing carries over. The order
        // matters, since TearDown takes out the log sink that SetUp puts in.
        TearDown();
        SetUp();
        // With no entry for the path the server stays silent, which is the slow server of the last
        // case.
        if (!c.answer.empty()) server.answers["/adgame.txt"] = c.answer;
        run("/adgame.txt");
        EXPECT_TRUE(panel().active());  // the probe worked
        EXPECT_TRUE(promo->Listlinkgame.empty());
        EXPECT_EQ(label(), "More games");
        EXPECT_EQ(sprite(), "promo_default");
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
}

// The icon comes after the list, so its failure costs only the picture: the label already shows
// the game.
TEST_F(PromoDownloadTest, ABadIconKeepsTheDefaultPicture) {
    server.answers["/adgame.txt"] = LoopbackServer::ok(list("1", 1, "/bad.png"));
    run("/adgame.txt");
    EXPECT_EQ(label(), "Game 1");
    EXPECT_EQ(sprite(), "promo_default");
    EXPECT_NE(logged.find("not a PNG or JPEG picture"), std::string::npos);
}

// The art decodes a downloaded picture from memory, and refuses one that is not a picture
// or is too large, before decoding it.
TEST(ArtPictures, DecodesFromMemoryWithinTheLimits) {
    // SDL reads the hint while it starts video, so it has to be set before SDL_Init.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_Window* window = SDL_CreateWindow("art", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    {
        // The inner scope destroys the art and its textures before the renderer that they belong
        // to.
        sdl::SpriteArt art(renderer);
        auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
        std::string error;
        // The limits are 1 MiB for the encoded bytes and 1024 pixels for a side.
        EXPECT_TRUE(art.add_picture("icon", bytes(png_bytes(40, 30)), 1 << 20, 1024, &error)) << error;
        const sdl::SpriteInfo* info = art.find("icon");
        ASSERT_NE(info, nullptr);
        sdl::SpriteArt::Texture t = art.texture(*info, 200, 200);
        EXPECT_NE(t.texture, nullptr);
        // The picture's own size, although 200 by 200 was asked for.
        EXPECT_EQ(t.w, 40);
        EXPECT_EQ(t.h, 30);

        struct Case {
            std::string bytes;
            std::size_t max_bytes;
            const char* says;
        };
        // Half a PNG still starts with a valid header, so it passes as a picture and is refused
        // only because its data stops short.
        std::string cut = png_bytes(40, 30);
        cut.resize(cut.size() / 2);
        const Case refused[] = {
            {"<svg xmlns='http://www.w3.org/2000/svg'/>", 1 << 20, "not a PNG or JPEG"},
            {png_bytes(2000, 10), 1 << 20, "beyond 1024 pixels"},
            {png_bytes(40, 30), 16, "larger than 16 bytes"},
            {cut, 1 << 20, "runs past the end"},
        };
        // All cases reuse the name "icon", so each refusal could have damaged the good picture;
        // the width of 40 shows that it did not.
        for (const Case& c : refused) {
            SCOPED_TRACE(c.says);
            error.clear();
            EXPECT_FALSE(art.add_picture("icon", bytes(c.bytes), c.max_bytes, 1024, &error));
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_EQ(art.texture(*art.find("icon"), 10, 10).w, 40);  // the last good one stays
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    IMG_Quit();
    SDL_Quit();
}

// A downloaded picture is decoded on a worker: the game thread only checks it and, once polled
// done, makes its texture. A picture that cannot be one is refused at once; a cancelled one never shows.
TEST(ArtPictures, DecodeOffTheGameThreadAndShowWhenPolled) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_Window* window = SDL_CreateWindow("art", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    // Made only if there is a window, so one check covers both failures.
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    {
        sdl::SpriteArt art(renderer);
        // Declared after the art it works on, so it is destroyed before it.
        sdl::ArtPictures pictures(art);
        auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
        // Polls until the job leaves Pending or 5 seconds are up. A job that never ends comes back
        // as Pending and fails the comparison instead of hanging the test.
        auto settle = [&](int job, std::string* error) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            PictureState state = PictureState::Pending;
            while ((state = pictures.poll(job, error)) == PictureState::Pending &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return state;
        };
        const PictureLimits limits;
        std::string error;
        // The texture is made while polling on this thread, so the picture can be looked up as
        // soon as settle returns Done.
        EXPECT_EQ(settle(pictures.start_add("icon", bytes(png_bytes(40, 30)), limits), &error), PictureState::Done)
            << error;
        ASSERT_NE(art.find("icon"), nullptr);
        EXPECT_EQ(art.texture(*art.find("icon"), 10, 10).w, 40);

        // 2 GB claimed by a 79-byte picture: refused when started, never decoded.
        std::string claim = png_bytes(8, 8).substr(0, 33);
        // Adds a data chunk whose length field says 0x7fffffff, or 2147483647 bytes, followed by
        // just 38: 33 + 8 + 38 = 79 in all.
        claim += std::string("\x7f\xff\xff\xff" "IDAT", 8) + std::string(38, 'x');
        const int hostile = pictures.start_add("icon", bytes(claim), limits);
        // A single poll without waiting is enough, because the refusal was settled in start_add.
        EXPECT_EQ(pictures.poll(hostile, &error), PictureState::Failed);
        EXPECT_NE(error.find("runs past the end"), std::string::npos) << error;

        // 20 pixels wide, so that it could be told from the 40-pixel icon if it ever took its
        // place.
        const int dropped = pictures.start_add("icon", bytes(png_bytes(20, 20)), limits);
        pictures.cancel(dropped);
        // Leaves the worker time to finish, so that a late result would have its chance to show up
        // in the poll below.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(pictures.poll(dropped, &error), PictureState::Failed);
        EXPECT_EQ(art.texture(*art.find("icon"), 10, 10).w, 40) << "a cancelled picture never shows";
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    IMG_Quit();
    SDL_Quit();
}

}  // namespace
}  // namespace hs

#endif  // HENSTORM_DESKTOP_SERVICES

// The first screen's art kept on disk: read back as the same pixels by the next launch, and a
// file that is cut short, damaged, made from other art or at another size is refused (the art
// is rasterised again and the file rewritten), never trusted.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/sdl/art_disk_cache.h"
#include "backends/sdl/sprite_art.h"

namespace hs::sdl {
namespace {

namespace fs = std::filesystem;

class ArtDiskCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("henstorm-art-cache-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(surface, nullptr);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        fs::remove_all(dir);
    }
    // window_format: art kept in the formats of a window of that format (0: as made).
    std::unique_ptr<SpriteArt> launch(uint32_t window_format = 0) {
        auto art = std::make_unique<SpriteArt>(renderer, window_format);
        std::string error;
        EXPECT_TRUE(art->load(std::string(HENSTORM_CONTENT_DIR) + "/art", &error)) << error;
        art->set_disk_cache(dir.string());
        return art;
    }
    // The art's texture drawn into the window's surface: what the player sees of it.
    std::vector<uint32_t> drawn(SpriteArt& art, const char* name, float w, float h) {
        const SpriteInfo* info = art.find(name);
        EXPECT_NE(info, nullptr);
        if (!info) return {};
        SpriteArt::Texture t = art.texture(*info, w, h);
        EXPECT_NE(t.texture, nullptr);
        SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
        SDL_RenderClear(renderer);
        const SDL_Rect dst{0, 0, t.w, t.h};
        SDL_RenderCopy(renderer, t.texture, nullptr, &dst);
        SDL_RenderPresent(renderer);
        const auto* px = static_cast<const uint32_t*>(surface->pixels);
        return {px, px + static_cast<std::size_t>(surface->pitch / 4) * surface->h};
    }
    fs::path dir;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

SDL_Surface* pattern(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x] = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u);
    return s;
}

TEST_F(ArtDiskCacheTest, AFileReadsBackAsThePixelsAndFormatItWasWrittenWith) {
    fs::create_directories(dir);
    const std::string path = (dir / "a.px").string();
    SDL_Surface* s = pattern(37, 21);  // odd sizes: no row is a whole number of words
    ASSERT_TRUE(write_art_file(path, 42, s));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    SDL_Surface* back = read_art_file(path, 42);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->format->format, s->format->format);
    ASSERT_EQ(back->w, 37);
    ASSERT_EQ(back->h, 21);
    for (int y = 0; y < 21; ++y)
        EXPECT_EQ(std::memcmp(static_cast<char*>(back->pixels) + y * back->pitch,
                              static_cast<char*>(s->pixels) + y * s->pitch, 37 * 4),
                  0)
            << "row " << y;
    SDL_FreeSurface(back);
    SDL_FreeSurface(s);
}

TEST_F(ArtDiskCacheTest, DamagedShortStaleOrForeignFilesAreRefused) {
    fs::create_directories(dir);
    const std::string path = (dir / "a.px").string();
    auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto put = [&](const std::string& b) { std::ofstream(path, std::ios::binary | std::ios::trunc) << b; };
    const struct {
        const char* what;
        uint64_t asked;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"missing", 42, nullptr},
        {"empty", 42, [](std::string& b) { b.clear(); }},
        {"cut inside the header", 42, [](std::string& b) { b.resize(20); }},
        {"cut inside the pixels", 42, [](std::string& b) { b.resize(b.size() - 5); }},
        {"longer than its pixels", 42, [](std::string& b) { b += "xx"; }},
        {"a pixel changed", 42, [](std::string& b) { b[b.size() / 2] ^= 0x10; }},
        {"another magic", 42, [](std::string& b) { b[0] = 'X'; }},
        {"a height it does not hold", 42, [](std::string& b) { b[20] = 9; }},
        {"made from other art", 43, [](std::string&) {}},
    };
    SDL_Surface* s = pattern(40, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        if (c.damage) {
            ASSERT_TRUE(write_art_file(path, 42, s));
            std::string b = bytes();
            c.damage(b);
            put(b);
        }
        SDL_Surface* back = read_art_file(path, c.asked);
        EXPECT_EQ(back, nullptr);
        SDL_FreeSurface(back);
    }
    SDL_FreeSurface(s);
}

TEST_F(ArtDiskCacheTest, EverythingThePixelsDependOnChangesTheKey) {
    const std::string svg = "<svg/>";
    const ArtFileKey base{"menu_bg", svg, 540, 0, false, 0, 0};
    const std::string other_svg = "<svg />";
    const ArtFileKey changed[] = {
        {"menu_bg", other_svg, 540, 0, false, 0, 0}, {"menu_bg", svg, 541, 0, false, 0, 0},
        {"menu_bg", svg, 540, 960, false, 0, 0},     {"menu_bg", svg, 540, 0, true, 0, 0},
        {"menu_bg", svg, 540, 0, false, 540, 962},
    };
    for (const ArtFileKey& k : changed) EXPECT_NE(art_file_hash(k), art_file_hash(base)) << art_file_name(k);
    // A change of the SVG alone keeps the name: the new art replaces the old file.
    EXPECT_EQ(art_file_name(changed[0]), art_file_name(base));
    EXPECT_NE(art_file_name(changed[1]), art_file_name(base));
    EXPECT_NE(art_file_name(changed[3]), art_file_name(base));
    // A name never leaves the folder.
    EXPECT_EQ(art_file_name({"../x/y", svg, 1, 2, false, 0, 0}).find('/'), std::string::npos);
}

TEST_F(ArtDiskCacheTest, TheNextLaunchReadsTheFirstScreensArtAndDrawsTheSamePicture) {
    std::vector<uint32_t> first;
    {
        auto art = launch();
        first = drawn(*art, "player_ship", 120, 140);
        EXPECT_EQ(art->made(), 1u);
        EXPECT_EQ(art->from_disk(), 0u);
        art->store_first_screen();
        art->finish_storing();
        // After the first screen, art is neither read from the disk nor kept there.
        drawn(*art, "chicken_plain", 90, 90);
        EXPECT_EQ(art->made(), 2u);
    }
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.path().extension() == ".px";
    EXPECT_EQ(files, 1u);
    {
        auto art = launch();
        EXPECT_EQ(drawn(*art, "player_ship", 120, 140), first);
        EXPECT_EQ(art->made(), 0u);
        EXPECT_EQ(art->from_disk(), 1u);
        // Another size is other art: rasterised, not read.
        drawn(*art, "player_ship", 60, 70);
        EXPECT_EQ(art->made(), 1u);
        EXPECT_EQ(art->from_disk(), 1u);
    }
}

TEST_F(ArtDiskCacheTest, ADamagedFileIsRasterisedAgainAndRewritten) {
    std::vector<uint32_t> first;
    fs::path file;
    {
        auto art = launch();
        first = drawn(*art, "player_ship", 120, 140);
        art->store_first_screen();
        art->finish_storing();
        for (const auto& e : fs::directory_iterator(dir)) file = e.path();
    }
    ASSERT_FALSE(file.empty());
    fs::resize_file(file, fs::file_size(file) / 2);
    {
        auto art = launch();
        EXPECT_EQ(drawn(*art, "player_ship", 120, 140), first);
        EXPECT_EQ(art->from_disk(), 0u);
        EXPECT_EQ(art->made(), 1u);
        art->store_first_screen();
    }  // the end waits for the file to be written
    {
        auto art = launch();
        EXPECT_EQ(drawn(*art, "player_ship", 120, 140), first);
        EXPECT_EQ(art->from_disk(), 1u);
    }
}

// Prepared art from 128 KiB on (the loading screen's backdrop kept for good, a hidden panel's
// button) not drawn for a while is let go and read back from its file when it is drawn again,
// also when it was first made in a frame (the loading screen as the first screen) and when it
// is a backdrop held by rows (kept in the window's format); a file lost meanwhile costs a
// rasterisation, never the picture. Smaller art stays in memory.
TEST_F(ArtDiskCacheTest, PreparedArtNotDrawnIsHeldOnDiskAndReadBackTheSame) {
    struct Case {
        const char* sprite;
        float w, h;
        bool made_in_frame;  // drawn before it was prepared
        bool goes_cold;
        uint32_t window_format = 0;
    };
    const Case cases[] = {
        {"bg_space_1", 544, 960, false, true},
        {"bg_space_1", 544, 960, true, true},
        {"bg_space_1", 544, 960, false, true, SDL_PIXELFORMAT_RGB888},
        {"bg_space_1", 544, 960, true, true, SDL_PIXELFORMAT_RGB888},
        {"ui_button", 460, 120, false, true},
        {"player_ship", 120, 140, false, false},
    };
    for (const Case& c : cases) {
        for (bool lose_file : {false, true}) {
            if (lose_file && !c.goes_cold) continue;
            SCOPED_TRACE(std::string(c.sprite) + (c.made_in_frame ? ", made in a frame" : ", prepared") +
                         (c.window_format ? ", by rows" : "") + (lose_file ? ", file lost" : ", file kept"));
            fs::remove_all(dir);
            auto art = launch(c.window_format);
            art->store_first_screen();
            const SpriteInfo* info = art->find(c.sprite);
            ASSERT_NE(info, nullptr);
            if (c.made_in_frame) drawn(*art, c.sprite, c.w, c.h);
            art->set_keeping(true);
            art->prepare(*info, c.w, c.h);
            art->set_keeping(false);
            for (int i = 0; i < 500 && art->finish_prepared(); ++i) SDL_Delay(10);
            const std::size_t made = art->made();
            const std::vector<uint32_t> before = drawn(*art, c.sprite, c.w, c.h);
            EXPECT_EQ(art->made(), made);  // the prepared art was drawn
            art->finish_storing();
            for (int i = 0; i < 200; ++i) art->end_frame();
            EXPECT_EQ(art->cold_count(), 0u);  // drawn a moment ago: still held
            for (int i = 0; i < 400; ++i) art->end_frame();
            EXPECT_EQ(art->cold_count(), c.goes_cold ? 1u : 0u);
            if (lose_file)
                for (const auto& e : fs::recursive_directory_iterator(dir))
                    if (e.is_regular_file()) fs::resize_file(e.path(), 100);
            EXPECT_EQ(drawn(*art, c.sprite, c.w, c.h), before);
            EXPECT_EQ(art->cold_count(), 0u);
            EXPECT_EQ(art->from_disk(), c.goes_cold && !lose_file ? 1u : 0u);
            EXPECT_EQ(art->made(), made + (lose_file ? 1 : 0));
        }
    }
}

// The first screen's files read ahead: what the list names, each checked as a file read later
// is, and given only under its own key; a name outside the folder is not read.
TEST_F(ArtDiskCacheTest, ReadAheadGivesTheListedFilesUnderTheirOwnKeyOnly) {
    fs::create_directories(dir);
    SDL_Surface* s = pattern(37, 21);
    for (const char* name : {"a.px", "b.px", "damaged.px", "unlisted.px"})
        ASSERT_TRUE(write_art_file((dir / name).string(), 42, s));
    fs::resize_file(dir / "damaged.px", fs::file_size(dir / "damaged.px") - 4);
    fs::create_directories(dir.parent_path() / "outside");
    ASSERT_TRUE(write_art_file((dir.parent_path() / "outside" / "c.px").string(), 42, s));
    ASSERT_TRUE(write_first_screen_list(dir.string(), {"a.px", "b.px", "damaged.px", "missing.px", "../outside/c.px"}));
    const struct {
        const char* file;
        uint64_t key;
        bool listed, given;
    } cases[] = {
        {"a.px", 42, true, true},
        {"a.px", 42, false, false},  // taken once: asked again, it is read as usual
        {"b.px", 43, true, false},   // other art
        {"damaged.px", 42, true, false},
        {"missing.px", 42, true, false},
        {"unlisted.px", 42, false, false},
        {"../outside/c.px", 42, false, false},
    };
    {
        ArtReadAhead ahead(dir.string());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            bool listed = !c.listed;
            SDL_Surface* got = ahead.take((dir / c.file).string(), c.key, &listed);
            EXPECT_EQ(listed, c.listed);
            ASSERT_EQ(got != nullptr, c.given);
            if (!got) continue;
            ASSERT_EQ(got->w, 37);
            ASSERT_EQ(got->h, 21);
            for (int y = 0; y < 21; ++y)
                EXPECT_EQ(std::memcmp(static_cast<char*>(got->pixels) + y * got->pitch,
                                      static_cast<char*>(s->pixels) + y * s->pitch, 37 * 4),
                          0)
                    << "row " << y;
            SDL_FreeSurface(got);
        }
    }  // b.px, refused, is freed with it
    // Without a list, or without a folder, nothing is read.
    fs::remove(first_screen_list(dir.string()));
    for (const std::string& d : {dir.string(), std::string()}) {
        ArtReadAhead ahead(d);
        bool listed = true;
        EXPECT_EQ(ahead.take((dir / "a.px").string(), 42, &listed), nullptr);
        EXPECT_FALSE(listed);
    }
    SDL_FreeSurface(s);
}

// The next launch, reading the first screen's files ahead, draws the same pictures without
// rasterising anything: upright and mirrored, from files kept in the window's format; a damaged
// file is still refused (rasterised again); large art read so is held on disk and read back.
TEST_F(ArtDiskCacheTest, ArtReadAheadDrawsTheSamePicturesAsArtMadeFresh) {
    constexpr uint32_t kWindow = SDL_PIXELFORMAT_RGB888;
    // The star field's upside-down tile, made from the upright one's pixels.
    auto mirrored = [&](SpriteArt& art) {
        SpriteArt::Texture t = art.texture(*art.find("bg_stars"), 544, 960, false, false, true);
        EXPECT_NE(t.texture, nullptr);
        SDL_RenderClear(renderer);
        const SDL_Rect dst{0, 0, t.w, t.h};
        SDL_RenderCopy(renderer, t.texture, nullptr, &dst);
        const auto* px = static_cast<const uint32_t*>(surface->pixels);
        return std::vector<uint32_t>(px, px + static_cast<std::size_t>(surface->pitch / 4) * surface->h);
    };
    std::vector<uint32_t> ship, stars, flipped, button;
    {
        auto art = launch(kWindow);
        ship = drawn(*art, "player_ship", 120, 140);
        stars = drawn(*art, "bg_stars", 544, 960);
        flipped = mirrored(*art);
        button = drawn(*art, "ui_button", 460, 120);
        art->store_first_screen();
        art->finish_storing();
    }
    ASSERT_NE(stars, flipped);
    // Kept in the format it is drawn in (the header's format follows its magic, key and size),
    // not the rasteriser's.
    std::size_t kept = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".px") continue;
        std::ifstream in(e.path(), std::ios::binary);
        char head[28] = {};
        in.read(head, sizeof head);
        uint32_t format = 0;
        std::memcpy(&format, head + 24, 4);
        EXPECT_EQ(format, SDL_PIXELFORMAT_ARGB8888) << e.path();
        ++kept;
    }
    EXPECT_EQ(kept, 3u);
    for (bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "ship's file damaged" : "files whole");
        if (damage)
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename().string().rfind("player_ship", 0) == 0)
                    fs::resize_file(e.path(), fs::file_size(e.path()) - 8);
        auto art = launch(kWindow);
        art->set_read_ahead(std::make_unique<ArtReadAhead>(dir.string()));
        EXPECT_EQ(drawn(*art, "player_ship", 120, 140), ship);
        EXPECT_EQ(drawn(*art, "bg_stars", 544, 960), stars);
        EXPECT_EQ(mirrored(*art), flipped);
        EXPECT_EQ(drawn(*art, "ui_button", 460, 120), button);
        EXPECT_EQ(art->made(), damage ? 1u : 0u);
        EXPECT_EQ(art->from_disk(), damage ? 2u : 3u);
        art->store_first_screen();
        // Large art kept for the loading screen is let go while not drawn and read back.
        art->set_keeping(true);
        art->prepare(*art->find("ui_button"), 460, 120);
        art->prepare(*art->find("bg_stars"), 544, 960);
        art->set_keeping(false);
        art->finish_storing();
        for (int i = 0; i < 600; ++i) art->end_frame();
        EXPECT_EQ(art->cold_count(), 2u);
        EXPECT_EQ(drawn(*art, "ui_button", 460, 120), button);
        EXPECT_EQ(drawn(*art, "bg_stars", 544, 960), stars);
        EXPECT_EQ(art->made(), damage ? 1u : 0u);
    }
}

// What a session held on disk is dropped by the next one, which cannot use it: the folder does
// not grow with every window size played at; the first screen's art stays.
TEST_F(ArtDiskCacheTest, ANewSessionDropsWhatThePastOneHeld) {
    fs::create_directories(dir / "held");
    for (const char* name : {"bg_space_1-544x960.px", "bg_space_1-1088x1920.px"}) {
        std::ofstream(dir / "held" / name) << "pixels of a past session";
    }
    std::ofstream(dir / "first-screen.px") << "kept";
    auto art = launch();
    EXPECT_FALSE(fs::exists(dir / "held"));
    EXPECT_TRUE(fs::exists(dir / "first-screen.px"));
}

TEST_F(ArtDiskCacheTest, AFolderThatCannotBeMadeOnlyCostsTheCache) {
    fs::create_directories(dir.parent_path());
    std::ofstream(dir.string()) << "a file where the folder would be";
    auto art = launch();
    const std::vector<uint32_t> picture = drawn(*art, "player_ship", 120, 140);
    EXPECT_FALSE(picture.empty());
    art->store_first_screen();
    art->finish_storing();
    EXPECT_TRUE(fs::is_regular_file(dir));
}

}  // namespace
}  // namespace hs::sdl

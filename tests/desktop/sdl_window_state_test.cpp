// The window's size and full screen kept between launches: round trip, minimum size, and
// damaged files that fall back without losing what is still good.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "backends/sdl/window_state.h"

namespace hs::sdl {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder under the system's temporary one, named after the process, with the path
// of a state file that does not exist yet. Tests fill it through write_window_state, or through
// write() with raw text of their choosing, and read it back against a fallback. Removing the
// folder afterwards matters, because tests in one process share its name and a first launch must
// find no file.
class WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("henstorm-window-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = (dir / "window.json").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& text) { std::ofstream(path) << text; }

    fs::path dir;
    std::string path;
};

TEST_F(WindowStateTest, KeepsSizeAndFullScreenBetweenLaunches) {
    const WindowState fallback;
    EXPECT_EQ(read_window_state(path, fallback), fallback) << "first launch";
    ASSERT_TRUE(write_window_state(path, {720, 1280, true}));
    EXPECT_EQ(read_window_state(path, fallback), (WindowState{720, 1280, true}));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(WindowStateTest, SizesBelowTheMinimumAreRaised) {
    // Each side is raised on its own: 1000 x 560 keeps its width, and full screen passes through.
    EXPECT_EQ(clamp_window({200, 150, false}), (WindowState{kMinWindowWidth, kMinWindowHeight, false}));
    EXPECT_EQ(clamp_window({1000, 560, true}), (WindowState{1000, kMinWindowHeight, true}));
    // Reading applies the same minimum, so a hand-edited file is raised too.
    write(R"({"width": 100, "height": 2000, "fullscreen": false})");
    EXPECT_EQ(read_window_state(path, {}), (WindowState{kMinWindowWidth, 2000, false}));
}

TEST_F(WindowStateTest, DamagedFilesFallBackToWhatIsUsable) {
    struct Case {
        const char* text;
        WindowState expect;
    };
    const WindowState fallback{540, 960, false};
    // Fields are judged one by one. The text "wide" gives way to 540 while 800 and true survive;
    // -5 becomes the fallback's 960, not the minimum; a 1 is no boolean.
    for (Case c : {Case{"", fallback}, Case{"{not json", fallback}, Case{"[1, 2]", fallback},
                   Case{R"({"width": "wide", "height": 800, "fullscreen": true})", {540, 800, true}},
                   Case{R"({"width": 700, "height": -5, "fullscreen": 1})", {700, 960, false}},
                   Case{R"({"width": 99999999, "height": 1.5})", fallback}}) {
        SCOPED_TRACE(c.text);
        write(c.text);
        EXPECT_EQ(read_window_state(path, fallback), c.expect);
    }
}

TEST_F(WindowStateTest, AFolderThatCannotBeWrittenReportsFailure) {
    // The parent folder is not created on the way; the caller learns of it from the result.
    EXPECT_FALSE(write_window_state((dir / "missing" / "window.json").string(), {}));
}

}  // namespace
}  // namespace hs::sdl

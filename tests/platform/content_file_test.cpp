/*
 * Checks the size limit on content files, first by calling the reader directly and then through a
 * headless engine's scene loader. Each test writes real files into its own temporary folder, which
 * the fixture creates before the test and deletes after it. The log sink is shared by the whole
 * process, so the fixture mutes it for the test and resets it afterwards.
 */
#include "platform/content_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scenes.h"
#include "backends/headless/headless.h"

namespace hs {
namespace {

namespace fs = std::filesystem;

class ContentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/henstorm-content-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        set_log_sink([](LogLevel, const std::string&) {});
    }
    void TearDown() override {
        set_log_sink(nullptr);
        fs::remove_all(dir);
    }
    std::string put(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir / name).parent_path());
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    fs::path dir;
};

TEST_F(ContentFileTest, ReadsWithinItsLimitAndRefusesTheRest) {
    const std::string small = put("small.json", "{\"a\": 1}");
    // The limit is inclusive: 64 bytes pass under a limit of 64, and 65 are refused.
    const std::string exact = put("exact.json", std::string(64, 'x'));
    const std::string big = put("big.svg", std::string(65, 'x'));
    fs::create_directories(dir / "folder.json");
    struct Case {
        std::string path;
        bool ok;
        const char* why;
    } cases[] = {
        {small, true, ""},
        {exact, true, ""},
        {big, false, "65 bytes, over the 64 bytes limit"},
        {(dir / "missing.json").string(), false, "cannot read the file"},
        {(dir / "folder.json").string(), false, "cannot read the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts non-empty so that a read which appends, or leaves the text alone, fails the
        // comparison.
        std::string text = "stale", why;
        EXPECT_EQ(read_content_file(c.path, 64, text, &why), c.ok);
        EXPECT_EQ(content_file_fits(c.path, 64, nullptr), c.ok);
        if (c.ok) {
            EXPECT_EQ(text, c.path == small ? "{\"a\": 1}" : std::string(64, 'x'));
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
    std::string why;
    EXPECT_FALSE(content_file_fits(put("huge.json", std::string(kMaxDataFileBytes + 1, ' ')), kMaxDataFileBytes, &why));
    EXPECT_EQ(why, std::to_string(kMaxDataFileBytes + 1) + " bytes, over the 4 MiB limit");
}

// A scene file that is too large or cut short is an error naming the file, and the scene that
// was there goes on.
TEST_F(ContentFileTest, BrokenSceneFilesAreErrorsNamingTheFile) {
    put("content/scenes/Good.json", R"({"objects": [{"name": "Here"}]})");
    put("content/scenes/Cut.json", R"({"objects": [{"name": "Th)");
    // Well-formed JSON: the padding alone fills the limit and the text around it goes over, so
    // only the size can make it fail.
    put("content/scenes/Huge.json", R"({"objects": [], "pad": ")" + std::string(kMaxDataFileBytes, ' ') + "\"}");
    auto engine = headless::make_engine();
    engine->scenes().set_folder((dir / "content").string());
    std::string error;
    // Has to load first, as the loop checks that this scene outlives each failed load.
    ASSERT_TRUE(engine->scenes().load_now("Good", &error)) << error;
    const int before = engine->scenes().error_count();
    struct Case {
        const char* scene;
        const char* file;
        const char* says;
    } cases[] = {{"Cut", "content/scenes/Cut.json", "malformed JSON"},
                 {"Huge", "content/scenes/Huge.json", "over the 4 MiB limit"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        EXPECT_FALSE(engine->scenes().load_now(c.scene, &error));
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Each failure counts once: before + 1 after Cut, before + 2 after Huge.
        EXPECT_EQ(engine->scenes().error_count(), before + ++n);
        EXPECT_EQ(engine->scenes().current(), "Good");
        EXPECT_NE(engine->find("Here"), nullptr);
    }
}

}  // namespace
}  // namespace hs

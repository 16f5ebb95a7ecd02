// The Compose table's cache: the game's folder is used only when the player keeps none, is made
// owner-only as libX11 requires, and the environment is put back afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "backends/desktop/compose_cache.h"

namespace hs::desktop {
namespace {

namespace fs = std::filesystem;

// Sets or clears one variable for the test's length and puts it back after.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ComposeCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("henstorm-compose-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
        home.emplace("HOME", (dir / "home").string());
        player.emplace("XCOMPOSECACHE", std::nullopt);
    }
    void TearDown() override {
        player.reset();
        home.reset();
        fs::remove_all(dir);
    }
    static std::string env() {
        const char* v = std::getenv("XCOMPOSECACHE");
        return v ? v : "(unset)";
    }
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }

    fs::path dir;
    std::optional<EnvVar> home, player;
};

TEST_F(ComposeCacheTest, WithoutThePlayersOwnTheGamesFolderIsUsedUntilRestored) {
    if (fs::is_directory("/var/cache/libx11/compose"))
        GTEST_SKIP() << "this system keeps a shared Compose cache";
    const fs::path cache = dir / "cache";
    const fs::path folder = cache / "compose";
    {
        ComposeCache compose(cache.string());
        EXPECT_EQ(compose.folder(), folder.string());
        EXPECT_EQ(env(), folder.string());
        // libX11 ignores a folder that others can write to or that is not the user's.
        EXPECT_EQ(mode(folder), 0700u);
        compose.restore();
        EXPECT_EQ(env(), "(unset)");
        EXPECT_EQ(compose.folder(), "");
    }
    // A folder left open to others by an earlier umask is closed again, and the destructor
    // restores the environment too.
    fs::permissions(folder, fs::perms::all);
    {
        ComposeCache compose(cache.string());
        EXPECT_EQ(mode(folder), 0700u);
        EXPECT_EQ(env(), folder.string());
    }
    EXPECT_EQ(env(), "(unset)");
}

TEST_F(ComposeCacheTest, ThePlayersSettingOrNowhereToKeepItLeavesTheEnvironmentAlone) {
    // A file where the cache folder would be: it cannot be made.
    std::ofstream(dir / "not-a-folder") << "x";
    struct Case {
        const char* what;
        std::optional<std::string> xcomposecache;
        bool home_cache;
        std::string cache_dir;
    };
    const Case cases[] = {
        {"XCOMPOSECACHE set", std::string("/somewhere/else"), false, (dir / "cache").string()},
        {"~/.compose-cache kept", std::nullopt, true, (dir / "cache").string()},
        {"no cache folder", std::nullopt, false, ""},
        {"cache folder cannot be made", std::nullopt, false, (dir / "not-a-folder").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvVar set("XCOMPOSECACHE", c.xcomposecache);
        fs::remove_all(dir / "home" / ".compose-cache");
        if (c.home_cache) fs::create_directories(dir / "home" / ".compose-cache");
        const std::string before = env();
        {
            ComposeCache compose(c.cache_dir);
            EXPECT_EQ(compose.folder(), "");
            EXPECT_EQ(env(), before);
        }
        EXPECT_EQ(env(), before);
        EXPECT_FALSE(fs::exists(dir / "cache" / "compose"));
    }
}

}  // namespace
}  // namespace hs::desktop

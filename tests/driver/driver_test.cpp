// The headless driver: its commands, its errors and its exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/driver.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs::driver {
namespace {

namespace fs = std::filesystem;

// Counts clicks and host messages; its property records how often its setter ran.
struct Panel : Component {
    int clicks = 0;
    // level_sets grows only in set_Level, so it tells a write through the setter from a value that
    // merely ended up in level, and a count of 0 shows that a refused script never reached the
    // setter.
    int level = 0, level_sets = 0;
    std::string last_message;
    void OnClick_Go() { ++clicks; }
    void GetAndroidMsg(std::string text) { last_message = text; }
    int Level() const { return level; }
    void set_Level(int v) {
        level = v;
        ++level_sets;
    }
    static void reflect(TypeBuilder<Panel>& t) {
        t.field("clicks", &Panel::clicks);
        t.property("Level", &Panel::Level, &Panel::set_Level);
        t.operation("OnClick_Go", &Panel::OnClick_Go);
        t.operation("GetAndroidMsg", &Panel::GetAndroidMsg);
    }
};

// Three buttons cover the cases of a tap: Go can be tapped, Locked is shown but not interactable,
// and Later is not shown. Go's click runs OnClick_Go on Util, so the taps are counted on an object
// outside the canvas.
const char* kScene = R"({"objects": [
  {"name": "Util", "components": [{"type": "TestPanel"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Go", "position": [0, 0, 0], "components": [
      {"type": "UIRect", "size": [300, 120]},
      {"type": "Button", "onClick": [{"target": "Util", "component": "TestPanel", "operation": "OnClick_Go"}]},
      {"type": "Text", "text": "开始"}]},
    {"name": "Locked", "components": [{"type": "UIRect"}, {"type": "Button", "interactable": false}]},
    {"name": "Later", "shown": false, "components": [{"type": "UIRect"}, {"type": "Button"}]}
  ]}
]})";

class DriverTest : public ::testing::Test {
protected:
    // TestPanel is registered before any load, because kScene names that type and the driver has
    // to find it. The scene file is written before the driver is built; the stream is a temporary,
    // so it is flushed and closed at the end of its statement.
    void SetUp() override {
        register_type<Panel>("TestPanel");
        content = fs::temp_directory_path() / ("henstorm-driver-" + std::to_string(::getpid()));
        fs::create_directories(content / "scenes");
        fs::create_directories(content / "templates");
        std::ofstream(content / "scenes" / "Menu.json") << kScene;
        DriverOptions opt;
        opt.content_dir = content.string();
        driver = std::make_unique<Driver>(opt, out);
    }
    void TearDown() override {
        driver.reset();
        fs::remove_all(content);
    }
    Outcome run(const std::string& script) { return driver->run_script(script); }

    fs::path content;
    std::ostringstream out;
    std::unique_ptr<Driver> driver;
};

TEST_F(DriverTest, ScriptsTapSetGetAndDump) {
    // Newlines and semicolons both separate commands, and # starts a comment. The two taps, the
    // single set and the quoted semicolon each leave a trace on the Panel that is checked below.
    Outcome r = run(
        "load menu   # names match without regard to case\n"
        "tap Canvas/Go; tap Canvas/Go\n"
        "set Util.TestPanel.Level 4\n"
        "get Util.TestPanel.clicks\n"
        "pref GOLD int 120; pref Name string \"two words\"\n"
        "host GetAndroidMsg \"Reward;WatchAds\"\n"
        "frames 1\n"
        "dump\n");
    ASSERT_EQ(r.code, 0) << r.message;
    auto* panel = driver->engine().find("Util")->get<Panel>();
    EXPECT_EQ(panel->clicks, 2);
    EXPECT_EQ(panel->level_sets, 1);  // a property set runs its setter
    EXPECT_EQ(panel->last_message, "Reward;WatchAds");  // ';' inside quotes is text

    std::istringstream lines(out.str());
    std::string clicks, dump;
    std::getline(lines, clicks);
    std::getline(lines, dump);
    EXPECT_EQ(clicks, "2");
    json d = json::parse(dump);
    EXPECT_EQ(d["scene"], "Menu");
    EXPECT_EQ(d["prefs"]["GOLD"], 120);
    EXPECT_EQ(d["prefs"]["Name"], "two words");
    EXPECT_EQ(d["labels"]["Canvas/Go"], "开始");
    EXPECT_FALSE(d["shown"].empty());
    EXPECT_TRUE(d.contains("recorders"));
}

TEST_F(DriverTest, ErrorsAndFailuresCarryTheLineAndTheirCode) {
    ASSERT_EQ(run("load Menu").code, 0);
    // The code tells two kinds of failure apart: 2 when a command cannot be carried out, 1 when it
    // ran but the state it waited for or expected was not there.
    struct Case {
        const char* script;
        int code;
        const char* says;
    };
    // The cases share one loaded scene. The taps among them fail, so clicks is still 0 when the
    // expect case reports it, and the two-line script shows that the message counts lines from 1.
    const Case cases[] = {
        {"tap Canvas/Nothing", 2, "no object"},
        {"tap Canvas/Later", 2, "hidden"},
        {"tap Canvas/Locked", 2, "not interactable"},
        {"frames 2\nfly away", 2, "line 2: unknown command"},
        {"load Nowhere", 2, "Nowhere"},
        {"set Util.TestPanel.nope 1", 2, "nope"},
        {"pref GOLD int lots", 2, "'lots' is not a 32-bit integer"},
        {"until shown Canvas/Later 0.5", 1, "not met"},
        {"expect Util.TestPanel.clicks 3", 1, "wanted 3, got 0"},
        {"expect shown Canvas/Later", 1, "hidden"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.script);
        EXPECT_EQ(r.code, c.code) << c.script;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.script << " -> " << r.message;
    }
}

// Numbers outside what a command or field can hold are errors that show the value, never a
// wrapped or truncated value and never an endless or skipped wait.
TEST_F(DriverTest, OutOfRangeNumbersAndDeepValuesAreErrorsThatShowTheValue) {
    ASSERT_EQ(run("load Menu").code, 0);
    // The brackets balance, so this is well-formed JSON 100000 levels deep and can be refused only
    // for its depth. A parser that recursed for each level could run out of stack on it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string script;
        const char* says;
    };
    // The numbers fail at different stages. 1e400 is too big even for a double and is quoted as
    // written; 1e300 is a valid double that no 32-bit integer can hold, so it comes back printed
    // as 1e+300; 2147483648 is just one above the largest 32-bit integer.
    const Case cases[] = {
        {"frames 1e19", "1e19 is more than the limit"},
        {"frames 1.5", "'1.5' is not a whole number"},
        {"frames -1", "'-1' is not a whole number"},
        {"wait 1e20", "1e20 s is longer than the limit of 3600 s"},
        {"wait 1e17", "longer than the limit"},
        {"wait nan", "'nan' is not a number of seconds"},
        {"until shown Canvas/Later 1e17", "longer than the limit"},
        {"set Util.TestPanel.Level 1e300", "1e+300 is out of range"},
        {"set Util.TestPanel.Level 2147483648", "2147483648 is out of range"},
        {"set Util.TestPanel.Level true", "expected a number, got true"},
        {"set Util.TestPanel.Level 1e400", "'1e400' is out of range for a number"},
        {"set Util.TestPanel.Level " + deep, "nested deeper than 64"},
        {"expect Util.TestPanel.clicks " + deep, "nested deeper than 64"},
        {"call Util.TestPanel.GetAndroidMsg " + deep, "nested deeper than 64"},
        {"pref k int 2147483648", "'2147483648' is not a 32-bit integer"},
        {"pref k float 1e39", "'1e39' is not a 32-bit float"},
        {"pref k bool 1", "not 'bool'"},
        {"touch 1e300 0", "'1e300 0' is not a point"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.script);
        EXPECT_EQ(r.code, 2) << c.script.substr(0, 60);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.script.substr(0, 60) << " -> " << r.message.substr(0, 200);
        // rfind with start 0 can match only at position 0, so this tests for a prefix. The script
        // and message are cut in the failure text because the deep cases are 200000 characters
        // long.
        EXPECT_EQ(r.message.rfind("line 1: ", 0), 0u) << r.message.substr(0, 200);
    }
    EXPECT_EQ(driver->engine().time.frame, 0u);  // none of them ran a frame
    EXPECT_EQ(driver->engine().find("Util")->get<Panel>()->level_sets, 0);

    // The edges themselves are accepted and stored exactly.
    ASSERT_EQ(run("pref lo int -2147483648; pref hi int 2147483647; pref f float -3.4e38\n"
                  "set Util.TestPanel.Level -2147483648")
                  .code,
              0);
    EXPECT_EQ(driver->engine().prefs().get_int("lo"), -2147483648);
    EXPECT_EQ(driver->engine().prefs().get_int("hi"), 2147483647);
    EXPECT_FLOAT_EQ(driver->engine().prefs().get_float("f"), -3.4e38f);
    EXPECT_EQ(driver->engine().find("Util")->get<Panel>()->level, -2147483648);
}

// A label's text is compared as written, so a label showing a number can be checked; number
// fields still compare as numbers.
TEST_F(DriverTest, ExpectComparesATextFieldWithTheValueAsWritten) {
    ASSERT_EQ(run("load Menu\ntap Canvas/Go\npref Code string 12").code, 0);
    Text* label = driver->engine().find_path("Canvas/Go")->get<Text>();
    struct Case {
        const char* shows;
        std::string script;
        int code;
    };
    // The field decides how the value is read. For the label, 0 and 0.0 are different texts; for
    // clicks, 1, 1.0 and "1" are the same number. In the rows on clicks and Code, the label's text
    // plays no part.
    const Case cases[] = {
        {"0", "expect Canvas/Go.Text.text 0", 0},
        {"0", "expect Canvas/Go.Text.text \"0\"", 0},
        {"0", "expect Canvas/Go.Text.text 0.0", 1},  // "0" is not "0.0", however alike as numbers
        {"2000", "expect Canvas/Go.Text.text 2000", 0},
        {"2000", "expect Canvas/Go.Text.text 200", 1},
        {"1.50", "expect Canvas/Go.Text.text 1.50", 0},
        {"-3", "expect Canvas/Go.Text.text -3", 0},
        {"true", "expect Canvas/Go.Text.text true", 0},
        {"null", "expect Canvas/Go.Text.text null", 0},
        {"[1]", "expect Canvas/Go.Text.text [1]", 0},
        {"x 2", "expect Canvas/Go.Text.text x 2", 0},
        {"", "expect Canvas/Go.Text.text \"\"", 0},
        {"", "expect Canvas/Go.Text.text 0", 1},
        {"0", "expect Util.TestPanel.clicks 1", 0},  // a number field: still a number
        {"0", "expect Util.TestPanel.clicks 1.0", 0},
        {"0", "expect Util.TestPanel.clicks \"1\"", 0},
        {"0", "expect Util.TestPanel.clicks 2", 1},
        {"0", "expect pref Code 12", 0},  // a text preference holding a number
        {"0", "expect pref Code 13", 1},
    };
    for (const Case& c : cases) {
        label->set_text(c.shows);
        Outcome r = run(c.script);
        EXPECT_EQ(r.code, c.code) << c.script << " on \"" << c.shows << "\" -> " << r.message;
    }
    label->set_text("7");
    Outcome r = run("expect Canvas/Go.Text.text 8");
    EXPECT_NE(r.message.find("wanted \"8\", got \"7\""), std::string::npos) << r.message;
}

TEST_F(DriverTest, CrlfScriptsRunLikeLfScripts) {
    Outcome r = run("load Menu\r\ntap Canvas/Go\r\nexpect Util.TestPanel.clicks 1\r\n");
    EXPECT_EQ(r.code, 0) << r.message;
    // A carriage return left on the last word would come between 7 and the comma, so the message
    // check also shows that it was stripped from the value.
    r = run("expect Util.TestPanel.clicks 7\r\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.message.find("wanted 7, got 1"), std::string::npos) << r.message;
}

TEST_F(DriverTest, WaitRunsUnscaledSecondsAtTheFixedStep) {
    ASSERT_EQ(run("load Menu").code, 0);
    // With the scale at 0 game time stands still, so a wait counted in scaled time would never
    // end. Half a second over 30 frames makes the step 1/60 s, and the frame count grows while
    // time.time stays exactly 0.
    driver->engine().time.time_scale = 0;
    ASSERT_EQ(run("wait 0.5").code, 0);
    EXPECT_EQ(driver->engine().time.frame, 30u);
    EXPECT_EQ(driver->engine().time.time, 0.0);
}

// The executable: exit codes and the message on stderr.
TEST(SimExecutable, ExitCodes) {
    struct Case {
        std::string args;
        int code;
    };
    const fs::path dir = fs::temp_directory_path() / ("henstorm-sim-exit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A plain file where a folder is needed: the --data cases point at it and at a path below it,
    // and neither can be made into a directory.
    std::ofstream(dir / "a-file") << "x";
    std::ofstream(dir / "crlf.txt") << "load Empty\r\nframes 2\r\nexpect pref GOLD 0\r\n";
    const std::string d = dir.string();
    // The arguments pass through a shell, so the single quotes keep a script with spaces and
    // semicolons in one argument. 18446744073709551615 is the largest unsigned 64-bit number and
    // is accepted as a seed, while -1 is refused and not wrapped round to it.
    const Case cases[] = {
        {"-e 'load Empty; frames 3; expect pref GOLD 0'", 0},
        {"-e 'load Empty; expect pref GOLD 5'", 1},
        {"-e 'load Empty; jump'", 2},
        {"--step 0 -e 'frames 1'", 2},
        {d + "/crlf.txt", 0},
        {d, 2},  // a folder is no script
        {"--validate NoSuchLevel", 2},
        {"--winrate 1 NoSuchLevel", 2},
        {"--seed abc -e 'frames 1'", 2},
        {"--seed -1 -e 'frames 1'", 2},
        {"--seed 18446744073709551615 -e 'frames 1'", 0},
        {"--winrate 1x Level1", 2},
        {"--data " + d + "/a-file -e 'frames 1'", 2},
        {"--data " + d + "/a-file/below -e 'frames 1'", 2},
        {"-e 'frames 1e19'", 2},
        // Chinese unless --language says otherwise.
        {"-e 'load Main; frames 2; expect Canvas/MainContent/btn_Start/Label.Text.text 开始游戏'", 0},
        {"--language en -e 'load Main; frames 2; expect Canvas/MainContent/btn_Start/Label.Text.text Play'", 0},
        {"--language zh -e 'load Main; frames 2; expect Canvas/MainContent/btn_Start/Label.Text.text Play'", 1},
        {"--language fr -e 'frames 1'", 2},
    };
    for (const Case& c : cases) {
        std::string cmd = std::string(HENSTORM_SIM) + " " + c.args + " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << cmd;
        EXPECT_EQ(WEXITSTATUS(status), c.code) << cmd;
    }
    // A missing temporary folder is a clear error, not an abort.
    std::string cmd = "TMPDIR=" + d + "/missing " + HENSTORM_SIM + " -e 'frames 1' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512] = {};
    std::string said;
    while (std::fgets(buf, sizeof buf, p)) said += buf;
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 2) << said;
    EXPECT_NE(said.find("no temporary folder"), std::string::npos) << said;
    fs::remove_all(dir);
}

// A run stopped by a signal still removes its temporary data folder, and its status tells the signal.
TEST(SimExecutable, SignalsLeaveNoTemporaryFolder) {
    const fs::path tmp = fs::temp_directory_path() / ("henstorm-sim-signal-" + std::to_string(::getpid()));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        fs::create_directories(tmp);
        // Long enough never to finish by itself: forty one-hour waits.
        std::string script = "load Empty";
        for (int i = 0; i < 40; ++i) script += "; wait 3600";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The script is built before the fork, so the child has little to do but set its
        // environment and exec. If exec fails, _exit leaves without running the test process's
        // exit handlers, and the 127 is caught below because the child was not ended by a signal.
        if (pid == 0) {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            std::freopen("/dev/null", "w", stderr);
            ::execl(HENSTORM_SIM, HENSTORM_SIM, "-e", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the run has made its folder, then stop it.
        for (int i = 0; i < 500 && fs::is_empty(tmp); ++i) ::usleep(10000);
        // The loop above polls for up to 5 s, 500 times 10 ms. The folder has to exist before the
        // signal is sent, or finding it empty afterwards would prove nothing.
        EXPECT_FALSE(fs::is_empty(tmp)) << "the run made no folder";
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The child must die of the signal itself; one that caught it, cleaned up and then exited
        // with a code would fail here. waitpid has already reaped it, so the folder is looked at
        // after its last write.
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig;
        EXPECT_EQ(WTERMSIG(status), sig);
        // The text after << is evaluated only if the check fails, so the iterator is dereferenced
        // only when there is an entry to name.
        EXPECT_TRUE(fs::is_empty(tmp)) << "signal " << sig << " left " << fs::directory_iterator(tmp)->path();
        fs::remove_all(tmp);
    }
}

}  // namespace
}  // namespace hs::driver

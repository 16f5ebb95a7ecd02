// The services as the shipped scenes carry them: the main menu's promotion panel and the
// victory panel's share button, driven headless through the real content.
#include <gtest/gtest.h>

#include <sstream>

#include "driver/driver.h"
#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/registry.h"

namespace hs {
namespace {

json run_and_dump(const std::string& script) {
    std::ostringstream out;
    driver::Driver driver(driver::DriverOptions{}, out);
    driver::Outcome r = driver.run_script(script + "\ndump\n");
    EXPECT_EQ(r.code, 0) << r.message;
    std::string last, line;
    std::istringstream lines(out.str());
    while (std::getline(lines, line)) last = line;
    return json::parse(last);
}

TEST(ServicesInScenes, TheMenuPromotionAsksNothingWithoutAddresses) {
    json d = run_and_dump("load Main\nwait 2\nexpect hidden Canvas/MainContent/Promotion/showads");
    EXPECT_TRUE(d["recorders"]["web"].empty());
}

TEST(ServicesInScenes, TheVictoryPanelSharesOnePictureForTwoPresses) {
    json d = run_and_dump(
        "load Level1\nframes 2\ncall GameManager.GameManagerBehavior.Victory\nwait 6\n"
        "tap GameManager/Canvas/Victory/Box/Share\ntap GameManager/Canvas/Victory/Box/Share\nframes 2");
    ASSERT_EQ(d["recorders"]["sharing"].size(), 1u);
    EXPECT_TRUE(d["recorders"]["sharing"][0]["ok"].get<bool>());
    EXPECT_EQ(d["recorders"]["capture"].size(), 1u);
}

}  // namespace
}  // namespace hs

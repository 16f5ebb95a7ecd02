// The first-level hint that the craft follows the finger: up for a player who has won no
// level, gone once the craft moves or after its seconds, never up for one who has.
#include "screens/drag_hint.h"

#include "shell_fixture.h"

namespace hs::testing {
namespace {

constexpr const char* kHint = "GameManager/Canvas/DragHint";

class DragHintTest : public ShellTest {};

TEST_F(DragHintTest, ItGoesOnceTheCraftIsDraggedAndStaysWhileItIsNot) {
    run("load Level1; frames 2");
    EXPECT_TRUE(shown(kHint));
    run("wait 2");
    EXPECT_TRUE(shown(kHint)) << "nothing moved the craft yet";
    run("touch 0 -3; drag 1.5 -3; frames 2; release");
    EXPECT_FALSE(shown(kHint));
}

TEST_F(DragHintTest, ItGoesByItselfAfterItsSecondsAndNeverShowsToAPlayerWhoWonALevel) {
    run("load Level1; frames 2");
    const float seconds = comp<DragHint>(kHint).seconds;
    run("wait " + std::to_string(seconds - 0.5f));
    EXPECT_TRUE(shown(kHint));
    run("wait 1");
    EXPECT_FALSE(shown(kHint));

    run("pref TotalLevelDone int 1; load Level1; frames 2");
    EXPECT_FALSE(shown(kHint));
}

}  // namespace
}  // namespace hs::testing

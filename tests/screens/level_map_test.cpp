// The level map scene: unlocking from "TotalLevelDone", the marks and the marker, choosing
// a level, the first scroll position, and leaving for the main menu.
#include "audio/music_manager.h"
#include "screens/before_play.h"
#include "screens/select_level.h"
#include "screen_fixture.h"

namespace hs::test {
namespace {

const std::string kLevels = "Canvas/Scroll/Path/Levels/Level";
const std::string kPaths = "Canvas/Scroll/Path/Paths/Path";

class LevelMapTest : public ScreenTest {
protected:
    void open(int total_level_done) {
        engine = headless::make_engine();
        set("TotalLevelDone", total_level_done);
        load("Map_Level");
        frames(1);
    }
    std::string button(int index) { return kLevels + std::to_string(index + 1); }
    bool face_shown(int index) { return shown(button(index) + "/Face"); }
    bool unlocked(int index) { return comp<Button>(button(index)).interactable; }
    std::string marker() { return comp<Text>("Canvas/TopBar/ImageCheck/Number").text(); }
    SelectLevel& map() { return comp<SelectLevel>("Canvas"); }
    float scroll() { return comp<ScrollView>("Canvas/Scroll").verticalNormalizedPosition(); }
};

struct OpenCase {
    int total_level_done;
    int frontier;      // lastIndex
    float scroll;      // after the first frame; 0 is the scene's own position (the bottom)
};

TEST_F(LevelMapTest, TheMapOpensAtTheFrontierUnlockedUpToIt) {
    // 40 would scroll to 1.25; the view holds it at its top.
    const OpenCase cases[] = {{0, 0, 0}, {2, 2, 0}, {3, 3, 0.09375f}, {40, 31, 1}};
    for (const OpenCase& c : cases) {
        SCOPED_TRACE("TotalLevelDone " + std::to_string(c.total_level_done));
        open(c.total_level_done);
        EXPECT_EQ(map().lastIndex, c.frontier);
        for (int i = 0; i < 32; ++i) {
            SCOPED_TRACE("button " + std::to_string(i));
            EXPECT_EQ(unlocked(i), i <= c.frontier);
            EXPECT_EQ(face_shown(i), i < c.frontier);  // won levels; the frontier has none
            if (i < 31) {
                EXPECT_EQ(shown(kPaths + std::to_string(i + 1)), i + 1 <= c.frontier);
            }
        }
        EXPECT_EQ(marker(), std::to_string(c.frontier + 1));
        EXPECT_FLOAT_EQ(scroll(), c.scroll);
        Vec3 zone = at("Canvas/Scroll/Path/SaveZone").position();
        Vec3 frontier = at(button(c.frontier)).position();
        EXPECT_FLOAT_EQ(zone.x, frontier.x);
        EXPECT_FLOAT_EQ(zone.y, frontier.y);
        EXPECT_TRUE(comp<ScrollView>("Canvas/Scroll").inertia);
    }
}

TEST_F(LevelMapTest, OpeningShowsTheBannerPlaysTheMapMusicAndReportsTheView) {
    open(0);
    EXPECT_TRUE(rec().adverts->banner_shown);
    auto& audio = *rec().audio;
    EXPECT_EQ(audio.clip_name(audio.clip_of(MusicManager::Music->MusicBG->channel())), "music_map");
    ASSERT_EQ(rec().analytics->views.size(), 1u);
    EXPECT_EQ(rec().analytics->views[0].name, "Level Map");
}

// With a banner service the path's view stops above the banner's strip; without one (the desktop,
// the browser) it reaches the bottom of the screen, its top where it was.
TEST_F(LevelMapTest, ThePathKeepsRoomForABannerOnlyWhereBannersShow) {
    float bottom[2], top[2];
    for (bool banners : {true, false}) {
        engine = headless::make_engine();
        rec().adverts->banners = banners;
        load("Map_Level");
        frames(1);
        const float h = comp<ScrollView>("Canvas/Scroll").viewportSize.y;
        EXPECT_EQ(comp<UIRect>("Canvas/Scroll").size.y, h);
        const float y = at("Canvas/Scroll").local_position().y;
        bottom[banners] = y - h / 2;
        top[banners] = y + h / 2;
    }
    EXPECT_FLOAT_EQ(bottom[true], -960 + 170);
    EXPECT_FLOAT_EQ(bottom[false], -960);
    EXPECT_FLOAT_EQ(top[false], top[true]);
}

// The banner stays on the map: the level chosen there starts without it over its bottom.
TEST_F(LevelMapTest, TheBannerGoesWhenTheMapIsLeft) {
    open(1);
    tap(button(1));
    tap("Canvas/panelStart/UI/Start");
    EXPECT_TRUE(rec().adverts->banner_shown);  // the hand-off takes effect next frame
    frames(1);
    EXPECT_EQ(engine->scenes().current(), "Loading");
    EXPECT_FALSE(rec().adverts->banner_shown);
}

TEST_F(LevelMapTest, TheMapShowsTheCoinBalance) {
    engine = headless::make_engine();
    set("GOLD", 2350);
    load("Map_Level");
    frames(1);
    EXPECT_EQ(comp<Text>("Canvas/TopBar/Coins/Amount").text(), "2350");
}

TEST_F(LevelMapTest, ChoosingAnotherLevelMovesTheMarksAndStoresIt) {
    open(7);
    const int cues = clicks();
    tap(button(5));
    EXPECT_TRUE(face_shown(7));   // the frontier gets its mark
    EXPECT_FALSE(face_shown(5));  // the chosen one loses it
    EXPECT_EQ(marker(), "6");
    EXPECT_EQ(get("Level"), 5);
    EXPECT_EQ(map().lastIndex, 5);
    EXPECT_EQ(clicks(), cues + 1);
    Vec3 zone = at("Canvas/Scroll/Path/SaveZone").position();
    EXPECT_FLOAT_EQ(zone.x, at(button(5)).position().x);
    EXPECT_FLOAT_EQ(zone.y, at(button(5)).position().y);
    EXPECT_FALSE(shown("EscapeGO"));
    EXPECT_TRUE(shown("Canvas/panelStart"));
    EXPECT_EQ(comp<Text>("Canvas/panelStart/UI/Caption").text(), "关卡 6");
    EXPECT_TRUE(host_got("OpenOnclickButtonLevel"));

    // The same button again: shown and hidden again in one call, so it stays hidden.
    tap(button(5));
    EXPECT_FALSE(face_shown(5));
    EXPECT_TRUE(face_shown(7));
    EXPECT_EQ(get("Level"), 5);
}

TEST_F(LevelMapTest, ALevelChosenAfterAnEndlessRunIsNamedInTheShop) {
    open(3);
    set("EndLess", 1);  // left by an endless run before the map
    tap(button(2));
    EXPECT_EQ(comp<Text>("Canvas/panelStart/UI/Caption").text(), "关卡 3");
    EXPECT_EQ(get("EndLess"), 0);
}

TEST_F(LevelMapTest, TheCoinButtonAsksFirstAndPaysTwoThousandForAWatchedAdvert) {
    open(0);
    set("GOLD", 150);
    const std::string panel = "Canvas/panel_BonusGOLD";
    // The "+" opens the 免费金币 panel and asks for no advert yet; its close and the back key
    // both close it and leave the player on the map.
    for (const char* close : {"Canvas/panel_BonusGOLD/Box/Close", "back"}) {
        SCOPED_TRACE(close);
        tap("Canvas/TopBar/btn_AddCoin");
        EXPECT_TRUE(at(panel).active());
        EXPECT_FALSE(host_got("RewardBackAddCoinBg"));
        if (std::string(close) == "back") {
            back();
            frames(2);
        } else {
            tap(close);
        }
        EXPECT_FALSE(at(panel).active());
        EXPECT_EQ(get_string("scenesname"), "") << "still on the map";
    }
    tap("Canvas/TopBar/btn_AddCoin");
    tap("Canvas/panel_BonusGOLD/Box/Watch");
    EXPECT_TRUE(host_got("RewardBackAddCoinBg"));
    EXPECT_EQ(get("GOLD"), 150);
    reward("RewardBackAddCoinBg");
    EXPECT_EQ(get("GOLD"), 2150);
    EXPECT_EQ(comp<Text>("Canvas/TopBar/Coins/Amount").text(), "2150");
    EXPECT_FALSE(at(panel).active()) << "paid: the panel goes";
    reward("RewardBackAddCoinBg");  // paid once per advert
    EXPECT_EQ(get("GOLD"), 2150);

    // Watched from the open shop: the shop shows the new balance, the map once the shop closes.
    set("GOLD", 100);
    tap(button(0));
    comp<BeforePlay>("Canvas/panelStart").AddADCoin();
    reward("RewardBackAddCoinBg");
    EXPECT_EQ(comp<BeforePlay>("Canvas/panelStart").gold, 2100);
    tap("Canvas/panelStart/UI/Back");
    frames(1);
    EXPECT_EQ(comp<Text>("Canvas/TopBar/Coins/Amount").text(), "2100");

    map().AddCoin();
    EXPECT_EQ(host_messages().back(), "OpenBackAddCoinBg");
    EXPECT_EQ(get("GOLD"), 2100);
}

TEST_F(LevelMapTest, LockedLevelsStayLockedAndAnUnknownIndexChangesNothing) {
    open(2);
    EXPECT_FALSE(unlocked(3));
    map().OnclickButtonLevel(40);  // an index the map has no button for changes nothing
    EXPECT_EQ(map().lastIndex, 2);
    EXPECT_EQ(get("Level"), 0);
}

TEST_F(LevelMapTest, ExitAndTheBackKeyBothLeaveForTheMainMenu) {
    for (bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "back key" : "exit button");
        open(1);
        if (by_key) back();
        else tap("Canvas/TopBar/btn_Exit");
        frames(1);
        EXPECT_EQ(get_string("scenesname"), "Main");
        EXPECT_EQ(host_got("OpenOnClickExit"), !by_key);
        for (int i = 0; i < 300 && engine->scenes().current() != "Main"; ++i) frames(1);
        EXPECT_EQ(engine->scenes().current(), "Main");
    }
}

}  // namespace
}  // namespace hs::test

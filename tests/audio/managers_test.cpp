// The sound and music managers, built from their templates in small scenes, headless at a
// fixed step, with the audio recorder standing in for the mixer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "backends/headless/headless.h"
#include "backends/headless/recorders.h"
#include "game/game_types.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "platform/prefs.h"
#include "platform/scenes.h"
#include "services/gpps.h"

namespace hs {
namespace {

namespace fs = std::filesystem;
using Op = headless::AudioRecorder::Op;
using Call = headless::AudioRecorder::Call;

constexpr const char* kBothManagers = R"({"objects": [
    {"name": "Menu"}, {"template": "SoundManager"}, {"template": "MusicManager"}]})";

class AudioManagersTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_game_types();
        dir = fs::temp_directory_path() / ("henstorm-audio-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        write_scene("First", kBothManagers);
        new_engine();
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(dir);
    }

    // A fresh engine with the shipped templates; scenes come from this test's folder.
    void new_engine() {
        engine.reset();
        engine = headless::make_engine();
        engine->scenes().load_templates();  // other areas' templates may fail; ours are checked below
        ASSERT_NE(engine->pool().find("SoundManager"), nullptr);
        ASSERT_NE(engine->pool().find("MusicManager"), nullptr);
        engine->scenes().set_folder(dir.string());
    }
    void write_scene(const std::string& name, const std::string& text) {
        std::ofstream(dir / "scenes" / (name + ".json")) << text;
    }
    void set_switches(std::optional<int> sound, std::optional<int> music) {
        if (sound) keys::write(engine->prefs(), keys::Sound, *sound);
        if (music) keys::write(engine->prefs(), keys::Music, *music);
    }
    void load(const std::string& scene) {
        std::string error;
        ASSERT_TRUE(engine->scenes().load_now(scene, &error)) << error;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0f / 60);
    }
    void call(Component& c, const char* op) {
        ReadContext ctx{*engine};
        call_operation(c, op, json::array(), ctx);
    }

    headless::AudioRecorder& audio() { return *headless::recorders(*engine).audio; }
    SoundManager& sound() { return *SoundManager::Sound; }
    MusicManager& music() { return *MusicManager::Music; }
    int game_channel() { return sound().SoundGame->channel(); }
    int gun_channel() { return sound().SoundGun->channel(); }
    int music_channel() { return music().MusicBG->channel(); }
    const headless::AudioRecorder::Channel& channel(int id) { return audio().channels().at(id); }
    std::string clip_on(int ch) { return std::string(audio().clip_name(audio().clip_of(ch))); }
    std::string clip_of(const Call& c) { return std::string(audio().clip_name(c.clip)); }

    // Every request made on a channel from call index `from` on.
    std::vector<Call> calls_on(int ch, std::size_t from = 0) {
        std::vector<Call> out;
        for (std::size_t i = from; i < audio().calls.size(); ++i)
            if (audio().calls[i].channel == ch) out.push_back(audio().calls[i]);
        return out;
    }
    // Live, active objects that carry a component of the named type.
    int active_with(std::string_view type) {
        int n = 0;
        engine->for_each_live([&](SceneObject& o) {
            for (auto& c : o.components())
                if (o.active() && c->type()->name == type) ++n;
        });
        return n;
    }

    fs::path dir;
    std::unique_ptr<Engine> engine;
};

TEST_F(AudioManagersTest, ALaterSceneKeepsTheFirstManagersAndRemovesItsOwn) {
    set_switches(1, 1);
    write_scene("Second", R"({"objects": [{"name": "Map"}, {"template": "SoundManager"},
        {"template": "MusicManager",
         "overrides": {"": {"MusicManager": {"audioMusic": ["music_map", "music_map"]}}}}]})");
    load("First");
    ASSERT_NE(SoundManager::Sound, nullptr);
    ASSERT_NE(MusicManager::Music, nullptr);
    // First activation starts the main-menu track before any frame runs.
    EXPECT_EQ(clip_on(music_channel()), "music_main");
    EXPECT_TRUE(music().MusicBG->is_playing());
    frames(2);

    SoundManager* first_sound = SoundManager::Sound;
    MusicManager* first_music = MusicManager::Music;
    ObjectRef sound_obj = first_sound->object().ref();
    ObjectRef music_obj = first_music->object().ref();
    int bg = music_channel();
    std::size_t before = audio().calls.size();
    set_switches(0, 0);  // read once per run: a later scene must not apply these

    load("Second");
    // Within the frame of the load the duplicates are out of reach already.
    EXPECT_EQ(active_with("SoundManager"), 1);
    EXPECT_EQ(active_with("MusicManager"), 1);
    EXPECT_EQ(SoundManager::Sound, first_sound);
    EXPECT_EQ(MusicManager::Music, first_music);
    frames(1);
    int copies = 0;
    engine->for_each_live(
        [&](SceneObject& o) { copies += o.name() == "SoundManager" || o.name() == "MusicManager"; });
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(sound_obj && music_obj);
    EXPECT_EQ(engine->find("Menu"), nullptr);
    EXPECT_NE(engine->find("Map"), nullptr);

    // The surviving player goes on with its track, unmuted; nothing else started one.
    EXPECT_EQ(clip_on(bg), "music_main");
    EXPECT_TRUE(first_music->MusicBG->is_playing());
    EXPECT_FALSE(first_music->MusicBG->mute());
    EXPECT_FALSE(first_sound->SoundGame->mute());
    for (std::size_t i = before; i < audio().calls.size(); ++i)
        EXPECT_NE(audio().calls[i].op, Op::Play) << "call " << i << " on " << audio().calls[i].channel;

    // Back to the first scene through the frame's own scene change: still the same pair.
    engine->scenes().load("First");
    frames(2);
    EXPECT_EQ(SoundManager::Sound, first_sound);
    EXPECT_EQ(MusicManager::Music, first_music);
    EXPECT_EQ(active_with("SoundManager"), 1);
    EXPECT_EQ(active_with("MusicManager"), 1);
    EXPECT_NE(engine->find("Menu"), nullptr);
}

// The switches as stored at launch: 1 is on, anything else (or nothing) is off.
struct Switches {
    const char* label;
    std::optional<int> sound, music;
    bool sound_muted, music_muted;
};

TEST_F(AudioManagersTest, StoredSwitchesMuteTheChannelsAtStartAndMusicStillRuns) {
    const Switches cases[] = {
        {"both on", 1, 1, false, false},
        {"sound stored 0", 0, 1, true, false},
        {"music missing", 1, std::nullopt, false, true},
        {"nothing stored", std::nullopt, std::nullopt, true, true},
        {"other values", 2, -1, true, true},
    };
    for (const Switches& c : cases) {
        SCOPED_TRACE(c.label);
        new_engine();
        set_switches(c.sound, c.music);
        load("First");
        frames(1);
        for (int ch : {game_channel(), gun_channel()}) {
            ASSERT_GE(ch, 0);
            EXPECT_EQ(channel(ch).mute, c.sound_muted) << channel(ch).label;
        }
        EXPECT_EQ(sound().SoundGun->mute(), c.sound_muted);
        EXPECT_EQ(channel(music_channel()).mute, c.music_muted);
        EXPECT_EQ(clip_on(music_channel()), "music_main");
        EXPECT_TRUE(music().MusicBG->is_playing());  // a muted track keeps running
    }
}

TEST_F(AudioManagersTest, SoundOnMakesARunningGunSoundAudibleAtOnce) {
    set_switches(0, 1);
    load("First");
    frames(1);
    call(sound(), "Sound_GunStype3");
    call(sound(), "Sound_ClickButton");
    frames(30);
    int gun = gun_channel();
    ASSERT_TRUE(sound().SoundGun->is_playing());
    EXPECT_TRUE(channel(gun).mute);
    std::vector<Call> clicks = calls_on(game_channel());
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back().op, Op::OneShot);  // played, silently
    EXPECT_TRUE(clicks.back().mute);

    std::size_t before = audio().calls.size();
    call(sound(), "SoundOn");
    EXPECT_FALSE(channel(gun).mute);
    EXPECT_FALSE(channel(game_channel()).mute);
    EXPECT_TRUE(sound().SoundGun->is_playing());
    EXPECT_EQ(clip_on(gun), "gun_style3");
    std::vector<Call> after = calls_on(gun, before);
    ASSERT_EQ(after.size(), 1u);  // unmuted in place, not restarted
    EXPECT_EQ(after[0].op, Op::Mute);

    call(sound(), "SoundOff");
    EXPECT_TRUE(channel(gun).mute);
    EXPECT_TRUE(sound().SoundGun->is_playing());
}

TEST_F(AudioManagersTest, AChickenDeathSetsThePitchOfEveryLaterEffect) {
    set_switches(1, 1);
    load("First");
    frames(1);
    int game = game_channel();
    call(sound(), "Sound_ClickButton");
    EXPECT_FLOAT_EQ(calls_on(game).back().pitch, 1.0f);  // the scene's pitch until the first death

    call(sound(), "Sound_ChickenDie");
    float pitch = sound().SoundGame->pitch();
    EXPECT_GE(pitch, 0.93f);
    EXPECT_LE(pitch, 1.07f);
    EXPECT_NE(pitch, 1.0f);
    EXPECT_FLOAT_EQ(calls_on(game).back().pitch, pitch);
    frames(20);
    call(sound(), "Sound_ClickButton");
    call(sound(), "Sound_Victory");
    call(sound(), "Sound_PlayerDie");
    std::vector<Call> later = calls_on(game);
    for (std::size_t i = later.size() - 3; i < later.size(); ++i) {
        EXPECT_EQ(later[i].op, Op::OneShot);
        EXPECT_FLOAT_EQ(later[i].pitch, pitch) << clip_of(later[i]);
    }
    EXPECT_EQ(clip_of(later[later.size() - 3]), "click_button");
    EXPECT_FLOAT_EQ(sound().SoundGun->pitch(), 1.0f);  // the gun channel keeps its own

    // Every variant can come up, and the pitch spreads over the whole range.
    std::set<std::string> chickens, crafts;
    float low = 2, high = 0;
    for (int i = 0; i < 300; ++i) {
        call(sound(), "Sound_ChickenDie");
        Call c = calls_on(game).back();
        chickens.insert(clip_of(c));
        low = std::min(low, c.pitch);
        high = std::max(high, c.pitch);
        call(sound(), "Sound_PlayerDie");
        crafts.insert(clip_of(calls_on(game).back()));
    }
    EXPECT_EQ(chickens, (std::set<std::string>{"chicken_die_1", "chicken_die_2", "chicken_die_3"}));
    EXPECT_EQ(crafts, (std::set<std::string>{"player_die_1", "player_die_2"}));
    EXPECT_GE(low, 0.93f);
    EXPECT_LE(high, 1.07f);
    EXPECT_LT(low, 0.95f);
    EXPECT_GT(high, 1.05f);
}

TEST_F(AudioManagersTest, TheTallyReplacesTheGunSoundForGood) {
    set_switches(1, 1);
    load("First");
    frames(1);
    int gun = gun_channel();
    call(sound(), "Sound_GunStype1");
    frames(20);
    std::size_t before = audio().calls.size();
    call(sound(), "Sound_Timecount");
    std::vector<Call> swap = calls_on(gun, before);
    ASSERT_EQ(swap.size(), 1u);
    EXPECT_EQ(swap[0].op, Op::Play);
    EXPECT_EQ(clip_of(swap[0]), "timecount");
    EXPECT_TRUE(swap[0].loop);

    frames(600);  // ten seconds of counting
    EXPECT_EQ(clip_on(gun), "timecount");
    EXPECT_TRUE(sound().SoundGun->is_playing());
    for (const Call& c : calls_on(gun, before)) EXPECT_NE(clip_of(c), "gun_style1");

    // Each set-and-start cue starts over, even on the clip already playing.
    call(sound(), "Sound_Timecount");
    EXPECT_EQ(calls_on(gun, before).size(), 2u);
    EXPECT_EQ(calls_on(gun, before).back().op, Op::Play);
}

TEST_F(AudioManagersTest, TracksPlayOnTheMusicPlayerAndALoneLevelTrackAlwaysPlays) {
    set_switches(1, 1);
    load("First");
    frames(1);
    struct Track {
        const char* op;
        const char* clip;
    };
    const Track tracks[] = {
        {"Music_MapLevel", "music_map"}, {"Music_Boss", "music_boss"}, {"Music_Main", "music_main"}};
    int bg = music_channel();
    for (const Track& t : tracks) {
        SCOPED_TRACE(t.op);
        call(music(), t.op);
        Call c = calls_on(bg).back();
        EXPECT_EQ(c.op, Op::Play);
        EXPECT_EQ(clip_of(c), t.clip);
        EXPECT_TRUE(c.loop);
        EXPECT_EQ(clip_on(bg), t.clip);
    }
    std::set<std::string> levels;
    for (int i = 0; i < 50; ++i) {
        call(music(), "Music_Level");
        levels.insert(clip_on(bg));
    }
    EXPECT_EQ(levels, (std::set<std::string>{"music_level_1", "music_level_2"}));

    write_scene("Lone", R"({"objects": [{"template": "MusicManager",
        "overrides": {"": {"MusicManager": {"Music_LevelClip": ["music_level_2"]}}}}]})");
    new_engine();
    load("Lone");
    frames(1);
    bg = music_channel();
    for (int i = 0; i < 50; ++i) {
        call(music(), "Music_Level");
        ASSERT_EQ(clip_on(bg), "music_level_2") << "call " << i;
    }
    int starts = 0;
    for (const Call& c : calls_on(bg)) starts += c.op == Op::Play;
    EXPECT_EQ(starts, 51);  // the main track, then one start per call
}

// Each effect cue: the clip it plays and how.
struct Cue {
    const char* op;
    const char* clip;
    bool on_gun;  // set and started on SoundGun; otherwise a one-shot on SoundGame
};

TEST_F(AudioManagersTest, EveryEffectCuePlaysItsClipOnItsChannel) {
    const Cue cues[] = {
        {"Sound_ClickButton", "click_button", false}, {"Sound_Victory", "victory", false},
        {"Sound_Defeat", "defeat", false},            {"Sound_Rocket", "rocket", false},
        {"Sound_DropBoom", "drop_boom", false},       {"Sound_BossDie", "boss_die", false},
        {"Sound_Timecount", "timecount", true},       {"Sound_TakeItem", "take_item", false},
        {"Sound_GunStype1", "gun_style1", true},      {"Sound_GunStype2", "gun_style2", true},
        {"Sound_GunStype3", "gun_style3", true},      {"Sound_StoneDestroy", "stone_destroy", false},
        {"Sound_BonusHealth", "bonus_health", false}, {"Sound_GunStype4", "gun_style4", true},
    };
    set_switches(1, 1);
    load("First");
    frames(1);
    for (const Cue& cue : cues) {
        SCOPED_TRACE(cue.op);
        std::size_t before = audio().calls.size();
        call(sound(), cue.op);
        ASSERT_EQ(audio().calls.size(), before + 1);  // one cue, one request
        const Call& c = audio().calls.back();
        EXPECT_EQ(clip_of(c), cue.clip);
        EXPECT_EQ(c.channel, cue.on_gun ? gun_channel() : game_channel());
        EXPECT_EQ(c.op, cue.on_gun ? Op::Play : Op::OneShot);
        if (cue.on_gun) {
            EXPECT_TRUE(c.loop);
            EXPECT_EQ(clip_on(gun_channel()), cue.clip);
        }
    }
}

// The leaderboard button of the first scene is connected once, when the music starts: it
// takes its totals (here the levels reached) then, and not again.
TEST_F(AudioManagersTest, MusicStartConnectsTheScenesLeaderboardOnce) {
    set_switches(1, 1);
    keys::write(engine->prefs(), keys::TotalLevelDone, 2);
    load("First");
    auto* board = engine->create("Leaderboard").add<GPPS>();
    EXPECT_EQ(board->levels, 0);
    frames(1);
    EXPECT_EQ(board->levels, 3);
    keys::write(engine->prefs(), keys::TotalLevelDone, 5);
    frames(10);
    EXPECT_EQ(board->levels, 3);
}

// A level opened straight from the start (no menu before it) creates the managers itself; its
// run state and guns wake in the same frame and must still find them.
TEST_F(AudioManagersTest, ALevelOpenedDirectlyPlaysItsMusicAndTheGunSound) {
    set_switches(1, 1);
    // The run state listed before the managers, as a level file may have it.
    write_scene("Direct", R"({"objects": [
        {"name": "GameManager", "components": [{"type": "GameManagerBehavior", "scenesValue": 5}]},
        {"template": "SoundManager"}, {"template": "MusicManager"}]})");
    load("Direct");
    frames(1);
    EXPECT_TRUE(clip_on(music_channel()).starts_with("music_level_")) << clip_on(music_channel());

    new_engine();
    engine->scenes().set_folder(HENSTORM_SOURCE_DIR "/content");
    load("Level1");
    frames(2);
    EXPECT_TRUE(clip_on(music_channel()).starts_with("music_level_")) << clip_on(music_channel());
    EXPECT_EQ(clip_on(gun_channel()), "gun_style1");
    EXPECT_TRUE(channel(gun_channel()).playing);
}

}  // namespace
}  // namespace hs

// Replays: the file format, recording a run and verifying it, refusals, desyncs and two
// verifications at once.
#include <gtest/gtest.h>

#include <thread>

#include "replay/format.h"
#include "replay/recorder.h"
#include "replay/verify.h"
#include "replay_fixture.h"

namespace replay {
namespace {

using Kind = hs::HeardInput::Kind;
using testing::record;
using testing::Recorded;

// Level1 with the bot to its victory panel, then a second on it.
const char* kLevel1Win = "load Level1; autoplay on; until shown GameManager/Canvas/Victory 120; wait 1";

// The run is recorded on the first call and kept for the life of the process, so the tests that
// use it pay for one playthrough between them. It is handed out const: a test that wants to alter
// the run copies .run first, and the others still see the recording as it was made.
const Recorded& level1_win() {
    static const Recorded r = record(kLevel1Win);
    return r;
}

// Arguments a kind does not use stay at zero or empty. The object and method strings have no
// argument here, so a Message event has to set them afterwards.
Event event(uint32_t frame, Kind kind, int id = 0, float x = 0, float y = 0, std::string text = {}) {
    Event e;
    e.frame = frame, e.kind = kind, e.id = id, e.x = x, e.y = y, e.text = std::move(text);
    return e;
}

TEST(ReplayFormat, EveryEventKindRoundTrips) {
    Replay rp;
    rp.header.level = "Level4";
    rp.header.content_hash = 0x1234;
    rp.header.random_state = 0xfeedbeefcafe;
    rp.header.time = 123.456, rp.header.frame = 7000, rp.header.unscaled_delta = 1.0f / 60;
    // One preference each of int, float and string, so that every one of these value types has to
    // survive the trip.
    rp.header.prefs = {{"GOLD", 2500}, {"SpeedEgg", 1.5f}, {"scenesname", std::string("Level4")}};
    rp.header.summary = {"Level4", "victory", 12345, 88.25f, 7};
    rp.header.frames = 5000;
    rp.header.untouchable = true;
    // Frames never go backwards, but two events may share one, as on frame 2 where fingers 1 and 3
    // both move. In the glide finger 1 steps by (14.5, -40): from (545.5, 1690) and (560, 1650)
    // the next is (574.5, 1610). The other moves break that pattern, and finger 3 goes to a
    // negative x.
    rp.events = {
        event(0, Kind::Down, 1, 540.125f, 1700.5f), event(1, Kind::Move, 1, 541, 1699),
        event(2, Kind::Move, 1, 545.5f, 1690), event(2, Kind::Move, 3, -20, 2000),  // two fingers
        event(3, Kind::Move, 1, 560, 1650),
        // A glide: each move where the last two lead.
        event(4, Kind::Move, 1, 574.5f, 1610), event(5, Kind::Move, 1, 589, 1570), event(6, Kind::Move, 1, 603.5f, 1530),
        event(20, Kind::Up, 1), event(40, Kind::Back),
        event(41, Kind::Key, 0), event(42, Kind::Steer, 0, 0.70710677f, -0.5f), event(43, Kind::Navigate, 2),
        event(44, Kind::Submit), event(45, Kind::Shortcut, 0, 0, 0, "pause"),
        event(4000, Kind::PressShortcut, 0, 0, 0, "pause"), event(4001, Kind::Cover, 3),
        event(4002, Kind::Click, 0, 0, 0, "GameManager/Canvas/Pause/Resume"),
        event(4003, Kind::Tool, 1, 0, 0, "untouchable")};
    Event m = event(4999, Kind::Message);
    m.object = "Util", m.method = "GetAndroidMsg", m.text = "RewardTakeHeath";
    rp.events.push_back(m);
    // The first hash has its top bit set and the second entry a negative score, so a narrowed hash
    // or an unsigned score would show up in the checks below.
    rp.hashes = {{60, 0xabcdef0123456789ULL, 100, 1, 2, 3, 40}, {120, 42, -5, 0, 0, 0, 0}};

    Replay back;
    std::string error;
    ASSERT_TRUE(decode(encode(rp), back, error)) << error;
    EXPECT_EQ(back.header.level, "Level4");
    EXPECT_EQ(back.header.random_state, rp.header.random_state);
    EXPECT_EQ(back.header.time, rp.header.time);
    EXPECT_TRUE(back.header.untouchable);
    EXPECT_EQ(back.header.prefs, rp.header.prefs);
    EXPECT_EQ(back.header.summary.score, 12345);
    EXPECT_EQ(back.header.summary.time, 88.25f);
    // Fatal on a mismatch, because the loop below indexes both lists by the same position.
    ASSERT_EQ(back.events.size(), rp.events.size());
    for (std::size_t i = 0; i < rp.events.size(); ++i) {
        const Event &a = rp.events[i], &b = back.events[i];
        EXPECT_EQ(a.frame, b.frame) << i;
        EXPECT_EQ(a.kind, b.kind) << i;
        EXPECT_EQ(a.id, b.id) << i;
        EXPECT_EQ(a.x, b.x) << i;
        EXPECT_EQ(a.y, b.y) << i;
        // The three strings are compared joined together; for kinds that use none of them both
        // sides are empty.
        EXPECT_EQ(a.text + a.object + a.method, b.text + b.object + b.method) << i;
    }
    ASSERT_EQ(back.hashes.size(), 2u);
    EXPECT_EQ(back.hashes[0].hash, 0xabcdef0123456789ULL);
    EXPECT_EQ(back.hashes[1].score, -5);
}

TEST(ReplayFormat, DamageIsNamed) {
    const std::vector<std::byte> good = level1_win().bytes;
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
        const char* says;
    };
    // A single bit in the middle of the file changes while the length stays the same.
    auto flipped = good;
    flipped[flipped.size() / 2] ^= std::byte{0x10};
    auto cut = good;
    cut.resize(good.size() - 100);
    // The byte at offset 4 carries the format number. The error has to name format 9, not report a
    // failed checksum, so a reader learns that the file is of another format and not damaged.
    auto other_format = good;
    other_format[4] = std::byte{9};
    // As long as the good file, so it is the content and not the size that gives it away.
    std::vector<std::byte> text(good.size(), std::byte{'x'});
    const Case cases[] = {
        {"a flipped bit", flipped, "checksum"},
        {"cut short", cut, "checksum"},
        {"another format", other_format, "format 9"},
        {"not a replay", text, "not a replay"},
        {"empty", {}, "not a replay"},
    };
    for (const Case& c : cases) {
        Replay rp;
        std::string error;
        EXPECT_FALSE(decode(c.bytes, rp, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        // Verifying has to stop at the same point as decoding and pass on the same words.
        Verdict v = verify(c.bytes, HENSTORM_CONTENT_DIR);
        EXPECT_FALSE(v.ok) << c.what;
        EXPECT_EQ(v.reason, error) << c.what;
    }
}

TEST(ReplayRecord, AWonRunVerifiesAndSaysWhatItDid) {
    const Recorded& r = level1_win();
    EXPECT_EQ(r.run.header.level, "Level1");
    EXPECT_EQ(r.run.header.summary.result, "victory");
    EXPECT_GT(r.score, 0);
    // The bot's finger: a touch down and a move nearly every frame.
    EXPECT_GT(r.run.events.size(), 1000u);
    // Integer division, with the last frame left out of the count. With a hash every 60 frames, a
    // run of 120 frames has 119 / 60 = 1 hash and a run of 121 has 2.
    EXPECT_EQ(r.run.hashes.size(), (r.run.header.frames - 1) / kHashFrames);  // one a second
    // A two-minute run is at most 20 KB: this one is about 45 s.
    EXPECT_LT(r.bytes.size(), 20000u * r.run.header.frames / 7200);

    // The replayed figures come from playing the inputs again, so they are compared with the
    // recorded ones; a desync_second of -1 means that no hash differed.
    Verdict v = verify(r.bytes, HENSTORM_CONTENT_DIR);
    EXPECT_TRUE(v.ok) << v.reason;
    EXPECT_EQ(v.desync_second, -1);
    EXPECT_EQ(v.replayed.level, "Level1");
    EXPECT_EQ(v.replayed.result, "victory");
    EXPECT_EQ(v.replayed.score, r.score);
    EXPECT_EQ(v.replayed.wave, 4);
    EXPECT_NEAR(v.replayed.time, r.run.header.summary.time, 1e-3);

    // Takes the bytes alone, without the content folder, so the score it gives is the file's claim
    // and not a replayed result.
    ReplayInfo info;
    std::string error;
    ASSERT_TRUE(read_info(r.bytes, info, error)) << error;
    EXPECT_EQ(info.level, "Level1");
    EXPECT_EQ(info.claimed.score, r.score);
    EXPECT_EQ(info.game_version, kGameVersion);
    EXPECT_EQ(info.content_hash, content_hash(HENSTORM_CONTENT_DIR));
}

// Another run's start: the same inputs on another random stream or clock desync early.
TEST(ReplayVerify, ChangedInputsOrStartDesyncAndNameTheSecond) {
    // The change is a plain function pointer, so the lambdas below cannot capture anything.
    struct Case {
        const char* what;
        void (*change)(Replay&);
        bool desync;  // else the end differs from the claim
    };
    const Case cases[] = {
        {"another random stream", [](Replay& rp) { rp.header.random_state ^= 0x9e3779b97f4a7c15ULL; }, true},
        {"a finger moved", [](Replay& rp) {
             // The moves up to frame 600 stay as recorded, so the run starts out the same and
             // parts from its hashes only later.
             for (Event& e : rp.events)
                 if (e.kind == Kind::Move && e.frame > 600) e.x += 150;
         }, true},
        {"a claimed score", [](Replay& rp) { rp.header.summary.score += 10; }, false},
        {"a claimed result", [](Replay& rp) { rp.header.summary.result = "defeat"; }, false},
    };
    for (const Case& c : cases) {
        Replay rp = level1_win().run;
        c.change(rp);
        // Encoding again gives the changed run a valid checksum, so it gets past decoding and is
        // judged by how it plays. A changed summary leaves the inputs and hashes alone, so only
        // the comparison at the end can catch it.
        Verdict v = verify(encode(rp), HENSTORM_CONTENT_DIR);
        EXPECT_FALSE(v.ok) << c.what;
        if (c.desync) {
            EXPECT_GE(v.desync_second, 1) << c.what;
            EXPECT_NE(v.reason.find("desync at second " + std::to_string(v.desync_second)), std::string::npos)
                << c.what << ": " << v.reason;
        } else {
            EXPECT_EQ(v.desync_second, -1) << c.what;
            EXPECT_NE(v.reason.find("the file claims"), std::string::npos) << c.what << ": " << v.reason;
        }
    }
}

// Each case starts from a new copy of the won run with one header field changed, so one refusal
// cannot hide another. The score of 0 shows that nothing was played.
TEST(ReplayVerify, OtherVersionsAndContentAreRefusedUnplayed) {
    Replay rp = level1_win().run;
    rp.header.game_version = "henstorm 0.1";
    Verdict v = verify(encode(rp), HENSTORM_CONTENT_DIR);
    EXPECT_FALSE(v.ok);
    EXPECT_NE(v.reason.find("recorded by henstorm 0.1"), std::string::npos) << v.reason;
    EXPECT_EQ(v.replayed.score, 0);

    rp = level1_win().run;
    rp.header.content_hash ^= 1;
    v = verify(encode(rp), HENSTORM_CONTENT_DIR);
    EXPECT_FALSE(v.ok);
    EXPECT_NE(v.reason.find("other content"), std::string::npos) << v.reason;

    rp = level1_win().run;
    rp.header.level = "Level99";
    v = verify(encode(rp), HENSTORM_CONTENT_DIR);
    EXPECT_FALSE(v.ok);
    EXPECT_NE(v.reason.find("no level Level99"), std::string::npos) << v.reason;
}

// The server verifies on several threads: two at once give the verdicts they give alone.
TEST(ReplayVerify, TwoThreadsAtOnceGiveTheSingleThreadedVerdicts) {
    const Recorded& won = level1_win();
    // One changed bit in the random state is enough to make this run fail.
    Replay bad = won.run;
    bad.header.random_state ^= 1;
    const std::vector<std::byte> files[2] = {won.bytes, encode(bad)};
    // Each thread writes only its own slot of together, and the slots are read after both joins,
    // so the array needs no lock.
    Verdict alone[2], together[2];
    for (int i = 0; i < 2; ++i) alone[i] = verify(files[i], HENSTORM_CONTENT_DIR);
    // The second round runs after the first has finished, so state left behind by earlier
    // verifications would show as well.
    for (int round = 0; round < 2; ++round) {
        std::thread a([&] { together[0] = verify(files[0], HENSTORM_CONTENT_DIR); });
        std::thread b([&] { together[1] = verify(files[1], HENSTORM_CONTENT_DIR); });
        a.join(), b.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(together[i].ok, alone[i].ok) << i;
            EXPECT_EQ(together[i].reason, alone[i].reason) << i;
            EXPECT_EQ(together[i].desync_second, alone[i].desync_second) << i;
            EXPECT_EQ(together[i].replayed.score, alone[i].replayed.score) << i;
        }
    }
    // Without these two checks the comparisons above would also pass if both files failed alike;
    // one has to be accepted and the other refused.
    EXPECT_TRUE(alone[0].ok);
    EXPECT_FALSE(alone[1].ok);
}

// Through the menus, the map, the shop and the loading screen, with a lost run continued by a
// rewarded advert's answer from the host and level validation switched mid-run: the replay
// starts where the level went live and plays on a fresh engine all the same.
TEST(ReplayVerify, ARunReachedThroughTheMenusAndContinuedVerifies) {
    // The bot stays off until after the continue, so the first attempt is left to end in defeat.
    // The host's message comes after the tap on TakeHeath and before the wait for Continue.
    // TotalLevelDone is set before the map is loaded again and Level2 tapped. The recording handed
    // back is that of the last level run.
    Recorded r = record("load Main; frames 1; tap Canvas/MainContent/btn_Start; until scene Map_Level 10;"
                        "pref TotalLevelDone int 1; load Map_Level; frames 2;"
                        "tap Canvas/Scroll/Path/Levels/Level2; until shown Canvas/panelStart 1;"
                        "tap Canvas/panelStart/UI/Start; until scene Level2 10;"
                        "until shown GameManager/Canvas/Defeat/Box/TakeHeath 200;"
                        "tap GameManager/Canvas/Defeat/Box/TakeHeath; host GetAndroidMsg RewardTakeHeath;"
                        "until shown GameManager/Canvas/ShopReplay/UI/Continue 1; untouchable on; frames 2;"
                        "tap GameManager/Canvas/ShopReplay/UI/Continue; autoplay on;"
                        "until shown GameManager/Canvas/Victory/Box/Next 200");
    EXPECT_EQ(r.run.header.level, "Level2");
    EXPECT_FALSE(r.run.header.between_frames);
    // The defeat does not end the recording: the continue belongs to the same run, and its summary
    // holds the final result.
    EXPECT_EQ(r.run.header.summary.result, "victory");
    Verdict v = verify(r.bytes, HENSTORM_CONTENT_DIR);
    EXPECT_TRUE(v.ok) << v.reason;
    EXPECT_EQ(v.replayed.score, r.score);
}

}  // namespace
}  // namespace replay

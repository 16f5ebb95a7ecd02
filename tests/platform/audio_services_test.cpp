// AudioSource against the headless audio recorder, and the service recorders' answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/synth.h"

namespace hs {
namespace {

namespace fs = std::filesystem;
using headless::AudioRecorder;
using Op = AudioRecorder::Op;

// One frame is 0.0625 s, so the 0.5 s beep lasts 8 frames and the 1 s hum 16. The tests count
// frames against these lengths, so another step changes the counts they expect.
constexpr float kStep = 1.0f / 16;  // exact in binary, so clip ends land on frames

// A content folder of its own: two sound recipes and a file to download.
class AudioServicesTest : public ::testing::Test {
protected:
    // The recipes have to be on disk before the engine is made: the tests look clips up straight
    // afterwards and never ask for a reload. An ASSERT that fails here skips the test body, but
    // TearDown still runs.
    void SetUp() override {
        register_audio_types();
        // mkdtemp overwrites the six X's in this very buffer, so the string must be writable and
        // dir may be taken from it only after the call.
        std::string tmpl = (fs::temp_directory_path() / "henstorm-audio-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
        fs::create_directories(dir / "sounds");
        write("sounds/beep.json", R"({"name": "beep", "length": 0.5, "voices": []})");
        write("sounds/hum.json", R"({"name": "hum", "length": 1.0, "loop": true, "voices": []})");
        // Not valid JSON on purpose: the catalogue test expects two clips out of these three
        // files, so an unreadable recipe is left out without stopping the engine's start.
        write("sounds/broken.json", "{ not json");
        EngineConfig cfg;
        cfg.content_dir = dir.string();
        engine = headless::make_engine(cfg);
        // Tests act through the engine's own interfaces and read what arrived through these
        // recorder pointers.
        rec = headless::recorders(*engine);
        ASSERT_NE(rec.audio, nullptr);
    }
    // The engine goes before the folder it was given as content. The error_code overload keeps a
    // failed removal from throwing out of the teardown.
    void TearDown() override {
        engine.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk for the next
    // line. The parent folder must exist already, as a failed open goes unreported.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kStep);
    }
    // Makes an object with one AudioSource, ready to use without running a frame. With
    // play_on_awake left false nothing has been recorded yet, so a test's first call is the first
    // entry in ops().
    AudioSource& source(const char* name, const char* clip, bool loop, bool play_on_awake = false) {
        // Filled in while hidden, as a scene file would be, then shown.
        SceneObject& o = engine->create(name);
        // The component must not wake with empty fields: playOnAwake acts when the object is
        // shown, and by then the clip and loop flag have to be in place.
        o.hide();
        auto* s = o.add<AudioSource>();
        s->clip = clip;
        s->loop = loop;
        s->playOnAwake = play_on_awake;
        o.show();
        return *s;
    }
    // Reduces the recorded calls to their kinds, so that a test can compare the whole sequence at
    // once and notice an extra call as well as a missing one.
    std::vector<Op> ops() const {
        std::vector<Op> v;
        for (auto& c : rec.audio->calls) v.push_back(c.op);
        return v;
    }

    fs::path dir;
    std::unique_ptr<Engine> engine;
    headless::Recorders rec;
};

// Also pins the answer for an unknown name, -1, which is why ids are tested with >= 0 before they
// are used as an index.
TEST_F(AudioServicesTest, CatalogueListsTheRecipesThatRead) {
    ASSERT_EQ(rec.audio->clips().size(), 2u);
    EXPECT_EQ(engine->audio().clip_id("nope"), -1);
    int beep = engine->audio().clip_id("beep");
    ASSERT_GE(beep, 0);
    EXPECT_EQ(engine->audio().clip_name(beep), "beep");
    // A clip added again under its name keeps its id.
    AudioClipData data;
    // No rate is set, so the default applies: 44100 samples at 44100 Hz make 1.0 s. The beep was
    // 0.5 s before, so the new length shows that the data was replaced under the old id.
    data.samples.assign(44100, 0);
    EXPECT_EQ(engine->audio().add_clip("beep", data), beep);
    EXPECT_DOUBLE_EQ(rec.audio->clips()[beep].length, 1.0);
}

// One-shots are asked for by name and by id, and both forms must reach the channel as the same
// kind of call.
TEST_F(AudioServicesTest, PlayOneShotAndPitchReachTheChannel) {
    AudioSource& gun = source("SoundGun", "hum", true);
    int hum = engine->audio().clip_id("hum"), beep = engine->audio().clip_id("beep");
    gun.play();
    gun.play_one_shot("beep");
    gun.set_pitch(1.05f);
    gun.play_one_shot(beep);
    gun.play_one_shot("no such clip");  // unknown: nothing happens

    // Four entries for five requests after play(): the set_pitch is one of them, and the unknown
    // clip leaves no trace.
    ASSERT_EQ(ops(), (std::vector<Op>{Op::Play, Op::OneShot, Op::Pitch, Op::OneShot}));
    auto& calls = rec.audio->calls;
    EXPECT_EQ(calls[0].clip, hum);
    EXPECT_TRUE(calls[0].loop);
    EXPECT_EQ(calls[1].clip, beep);
    // The first one-shot was recorded before set_pitch, so it carries the default pitch. Each call
    // stores the pitch of its own moment.
    EXPECT_FLOAT_EQ(calls[1].pitch, 1.0f);
    EXPECT_FLOAT_EQ(calls[3].pitch, 1.05f);  // a later one-shot plays at the changed pitch
    EXPECT_EQ(rec.audio->channels()[gun.channel()].label, "SoundGun");
    // One-shots layer: the channel still holds its own clip.
    EXPECT_TRUE(gun.is_playing());
    // If a one-shot took over the channel, this would answer beep instead of hum.
    EXPECT_EQ(engine->audio().clip_of(gun.channel()), hum);

    // Playing another clip replaces the first.
    gun.set_clip("beep");
    gun.play();
    EXPECT_EQ(engine->audio().clip_of(gun.channel()), beep);
    gun.stop();
    EXPECT_FALSE(gun.is_playing());
}

TEST_F(AudioServicesTest, MuteKeepsTheChannelPlayingSilently) {
    AudioSource& gun = source("SoundGun", "hum", true);
    gun.play();
    gun.set_mute(true);
    // 40 frames are 2.5 s, two and a half times round the hum.
    frames(40);  // well past the clip's length: it loops
    EXPECT_TRUE(gun.is_playing());
    EXPECT_TRUE(rec.audio->channels()[gun.channel()].mute);
    gun.set_mute(false);
    EXPECT_TRUE(gun.is_playing());
    // Exactly one Mute for each set_mute over 40 frames: the per-frame update must not send an
    // unchanged value again, and unmuting must not start the clip afresh with a second Play.
    EXPECT_EQ(ops(), (std::vector<Op>{Op::Play, Op::Mute, Op::Mute}));
    EXPECT_FALSE(rec.audio->calls.back().mute);

    // A field written directly (scene file, driver) reaches the channel on the next frame.
    set_member(gun, "mute", true, ReadContext{*engine});
    // The direct write went round set_mute, so nothing has told the channel yet; the source
    // compares and passes it on during its frame update.
    EXPECT_FALSE(rec.audio->channels()[gun.channel()].mute);
    frames(1);
    EXPECT_TRUE(rec.audio->channels()[gun.channel()].mute);
    EXPECT_TRUE(gun.is_playing());
}

// Counts both sides of each end: still playing one frame before it, stopped on the frame that
// reaches it.
TEST_F(AudioServicesTest, AClipThatDoesNotLoopEndsAfterItsLengthOverPitch) {
    AudioSource& s = source("Sound", "beep", false);
    s.set_pitch(2);  // 0.5 s of clip lasts 0.25 s
    s.play();
    engine->time.time_scale = 0;  // sound runs on real time: a paused game does not hold it
    // Three frames make 0.1875 s, short of 0.25 s; the fourth lands on 0.25 s exactly, and
    // reaching the length counts as the end.
    frames(3);
    EXPECT_TRUE(s.is_playing());
    frames(1);
    EXPECT_FALSE(s.is_playing());

    // Paused audio holds its place; it ends only after resuming.
    s.set_pitch(1);
    // Playing again starts from the beginning, now with 8 frames to go at pitch 1. Four run before
    // the pause, the 20 paused ones count for nothing, and of the four after resuming the last
    // ends the clip.
    s.play();
    frames(4);
    engine->audio().pause_all(true);
    frames(20);
    EXPECT_TRUE(s.is_playing());
    engine->audio().pause_all(false);
    frames(3);
    EXPECT_TRUE(s.is_playing());
    frames(1);
    EXPECT_FALSE(s.is_playing());
}

// Walks one source through show, hide, show and destroy, with a single channel number checked
// throughout.
TEST_F(AudioServicesTest, SourceFollowsItsObject) {
    AudioSource& music = source("Music", "hum", true, true);
    EXPECT_TRUE(music.is_playing());  // playOnAwake
    // Kept in a local because the source is gone by the time the closed channel is checked.
    int channel = music.channel();
    music.object().hide();
    EXPECT_FALSE(engine->audio().is_playing(channel));
    music.play();  // a hidden source is silent
    EXPECT_FALSE(engine->audio().is_playing(channel));
    music.object().show();
    // Showing the object starts the music again through playOnAwake; the play() made while hidden
    // was not what the test relies on.
    EXPECT_TRUE(music.is_playing());

    // A pooled copy given its template's fields again keeps its own channel.
    AudioSource fresh;
    // The fresh source has no channel of its own to offer. Were the channel number copied along
    // with the fields, music would lose track of the one it opened.
    type_of<AudioSource>().copy(music, fresh);
    EXPECT_EQ(music.channel(), channel);

    engine->destroy(music.object());
    // The checks for a closed channel come after a frame, which gives the destruction time to be
    // carried out.
    frames(1);
    EXPECT_FALSE(engine->audio().is_playing(channel));
    EXPECT_EQ(engine->audio().clip_of(channel), -1);  // closed
    EXPECT_EQ(rec.audio->to_json()["channels"].size(), 0u);
}

// A long run: channels opened and closed by every spawned object, and a stream of one-shots.
// The recorder keeps only as many channels as are open at once and the most recent calls.
TEST(AudioRecorderLimits, ALongRunStaysBounded) {
    // Used directly, without an engine, so that the only calls counted are the ones made here.
    headless::AudioRecorder rec;
    AudioClipData data;
    data.name = "shot";
    data.samples.assign(441, 0);
    const int clip = rec.add_clip("shot", data);
    const int music = rec.open_channel("Music");
    // Five times the limit, so the list has to be trimmed repeatedly and not just once.
    const std::size_t runs = 5 * headless::AudioRecorder::kMaxCalls;
    for (std::size_t i = 0; i < runs; ++i) {
        // Even turns are ShotSound and odd ones EggSound. The last index is runs - 1, so the
        // expectation that EggSound comes last holds only while runs, and with it kMaxCalls, is
        // even.
        const int ch = rec.open_channel(i % 2 ? "EggSound" : "ShotSound");
        rec.play_one_shot(ch, clip);
        rec.close_channel(ch);
    }
    // Music stays open and one more channel is open at a time, so closed numbers have to be
    // reused; otherwise the list would grow with every turn.
    EXPECT_LE(rec.channels().size(), 3u);
    // The list may swing between one and two times the limit, which lets old calls be dropped in
    // blocks.
    EXPECT_LE(rec.calls.size(), 2 * headless::AudioRecorder::kMaxCalls);
    EXPECT_GE(rec.calls.size(), headless::AudioRecorder::kMaxCalls);
    // Kept and dropped calls add up to one per turn, so opening and closing a channel are not
    // counted as calls.
    EXPECT_EQ(rec.calls.size() + rec.dropped_calls, runs);
    // The kept calls are the latest, under the labels their channels had then.
    EXPECT_EQ(rec.label(rec.calls.back()), "EggSound");
    // Both calls may have used the same channel number, since each channel was closed before the
    // next was opened. The label therefore has to belong to the call and not be looked up by
    // number.
    EXPECT_EQ(rec.label(rec.calls[rec.calls.size() - 2]), "ShotSound");
    EXPECT_EQ(rec.to_json()["dropped_calls"], rec.dropped_calls);
    EXPECT_EQ(rec.to_json()["calls"].back()["channel"], "EggSound");
    // A reused channel number is found under its new label only.
    EXPECT_EQ(rec.find_channel("Music"), music);
    const int later = rec.open_channel("Rocket");
    EXPECT_EQ(rec.find_channel("Rocket"), later);
    EXPECT_EQ(rec.channels()[static_cast<std::size_t>(later)].label, "Rocket");
}

// Ten messages of 10 MB once added 102 MB to a run: the host recorder keeps a message's start and
// length, and the most recent messages, as the audio recorder does.
TEST(HostRecorderLimits, LongMessagesAndLongRunsStayBounded) {
    using Host = headless::HostRecorder;
    Host rec;
    const std::string huge(10 << 20, 'm');
    for (int i = 0; i < 10; ++i) rec.invoke("com.example.Helper", "Open", huge);
    std::size_t held = 0;
    // Capacity and not size: a string shortened in place can keep its whole allocation, and then
    // ten short-looking messages would still hold 100 MB.
    for (const Host::Message& m : rec.messages) held += m.message.capacity();
    // The factor of two leaves room for a string that allocates more than it holds.
    EXPECT_LE(held, 10 * 2 * Host::kMaxMessageBytes);
    EXPECT_EQ(rec.messages.back().length, huge.size());
    EXPECT_EQ(rec.to_json().back()["length"], huge.size());

    const std::size_t runs = 5 * Host::kMaxMessages;
    for (std::size_t i = 0; i < runs; ++i) rec.invoke("com.example.Helper", "Open", "Close" + std::to_string(i));
    EXPECT_LE(rec.messages.size(), 2 * Host::kMaxMessages);
    // The ten long messages from above count too, whether kept or dropped by now.
    EXPECT_EQ(rec.messages.size() + rec.dropped_messages, runs + 10);
    EXPECT_EQ(rec.messages.back().message, "Close" + std::to_string(runs - 1));
    EXPECT_EQ(rec.messages.back().length, rec.messages.back().message.size());
    EXPECT_FALSE(rec.to_json().back().contains("length")) << "a short message is whole";
}

// The table covers the scheme in either case, a user and a port, a missing host, other schemes,
// and blanks or control characters inside the address.
TEST(UrlOpenerTest, OnlyWebAddressesReachTheBackend) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/game?id=1", true},
        {"HTTP://Example.com", true},
        {"http://user@example.com:8080/", true},
        {"http://", false},
        {"https://:443/x", false},
        {"ftp://example.com/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=x", false},
        {"http://exa mple.com", false},
        {"http://example.com/\n", false},
        {"", false},
    };
    headless::UrlRecorder rec;
    // The call goes through the base interface, the way other code reaches an opener.
    UrlOpener& opener = rec;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(opener.open(c.url), c.opens) << c.url;
        if (c.opens) expected.push_back(c.url);
    }
    std::vector<std::string> opened;
    for (auto& o : rec.opened) opened.push_back(o.url);
    // Comparing the whole list shows that a refused address is not recorded and that an accepted
    // one arrives unchanged, capitals included.
    EXPECT_EQ(opened, expected);
}

TEST_F(AudioServicesTest, WebServesItsFolderAfterAFrameAndRefusesFileAddresses) {
    // Lies one level above the served folder under the same name as a file inside it, so an answer
    // from the wrong place is recognised by its text.
    write("adgame.txt", "secret");
    fs::create_directories(dir / "site");
    write("site/index.html", "ok");
    write("site/adgame.txt", R"({"amount": {"number": 1}})");
    Web& web = *engine->services().web;
    rec.web->root = (dir / "site").string();

    int list = web.start("https://promo.example/adgame.txt", Web::Kind::Text);
    int icon = web.start("http://promo.example/adgame.txt?v=2", Web::Kind::Image);
    int probe = web.start("https://promo.example/", Web::Kind::Text);
    // A request never finishes within start(): callers have to poll again after a frame.
    EXPECT_EQ(web.poll(list).state, Web::State::Pending);
    frames(1);
    Web::Result r = web.poll(list);
    ASSERT_EQ(r.state, Web::State::Done) << r.error;
    EXPECT_EQ(r.text, R"({"amount": {"number": 1}})");
    // An image request delivers its body in bytes and a text request in text. The equal size also
    // shows that the query after the question mark was ignored when the file was looked up.
    EXPECT_EQ(web.poll(icon).bytes.size(), r.text.size());
    // An address ending in a slash is answered with index.html.
    EXPECT_EQ(web.poll(probe).text, "ok");
    // Cancelling drops even a finished result, so the text has to be taken before this.
    web.cancel(list);
    EXPECT_EQ(web.poll(list).state, Web::State::Failed);

    struct Case {
        std::string url;
        std::size_t max_bytes;
    };
    const Case failures[] = {
        {"file://" + (dir / "adgame.txt").string(), 1000},  // a file address, as the desktop refuses
        {"FILE://" + (dir / "adgame.txt").string(), 1000},
        {"https://promo.example/missing.txt", 1000},
        {"https://promo.example/../adgame.txt", 1000},  // outside the served folder
        {"gopher://promo.example/index.html", 1000},
        {"https://promo.example/adgame.txt", 4},  // too long
    };
    // The last case allows 4 bytes for a body of 25 and must fail outright rather than hand over a
    // shortened text.
    for (const Case& c : failures) {
        int id = web.start(c.url, Web::Kind::Text, {c.max_bytes, 15});
        frames(1);
        Web::Result f = web.poll(id);
        EXPECT_EQ(f.state, Web::State::Failed) << c.url;
        EXPECT_FALSE(f.error.empty()) << c.url;
        EXPECT_EQ(f.text.find("secret"), std::string::npos) << c.url;
    }
    const int file = web.start("file://" + (dir / "adgame.txt").string(), Web::Kind::Text);
    frames(1);
    // rfind with position 0 tests for a prefix, so the message may go on after these words.
    EXPECT_EQ(web.poll(file).error.rfind("not an http or https address", 0), 0u) << web.poll(file).error;
    rec.web->root.clear();
    int id = web.start("https://promo.example/", Web::Kind::Text);
    frames(1);
    EXPECT_EQ(web.poll(id).state, Web::State::Failed);  // no served folder: nothing is reachable
}

TEST_F(AudioServicesTest, LeaderboardsSignInOnlyWhenAsked) {
    Leaderboards& boards = *engine->services().leaderboards;
    EXPECT_FALSE(boards.signed_in());
    // A refused sign-in leaves the state as it was, and a later attempt may still succeed. Both
    // answers are there at once, without a frame.
    rec.leaderboards->sign_in_succeeds = false;
    boards.sign_in();
    EXPECT_FALSE(boards.signed_in());
    rec.leaderboards->sign_in_succeeds = true;
    boards.sign_in();
    EXPECT_TRUE(boards.signed_in());
}

TEST_F(AudioServicesTest, CaptureWritesAPngOfTheFrameSize) {
    rec.capture->width = 1080;
    rec.capture->height = 1920;
    std::string path = (dir / "shot.png").string();
    ASSERT_TRUE(engine->services().capture->capture_png(path));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so the fixed offsets read
    // below stay inside the buffer.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // PNG stores numbers high byte first: 1080 is 00 00 04 38. The casts come before the shifts
    // because a byte would otherwise be widened to a signed int, which a shift by 24 can overflow.
    auto be32 = [&](std::size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
               png[at + 3];
    };
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(be32(16), 1080u);
    EXPECT_EQ(be32(20), 1920u);
    // The same picture uncompressed, at three bytes a pixel, would be about 6.2 million bytes.
    EXPECT_LT(png.size(), 200000u);  // a plain frame compresses
    // The chunks run to an IEND at the very end.
    std::size_t at = 8;
    std::string last;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, 12 bytes plus the
    // length. IHDR holds 13, so the first step goes from 8 to 33. One wrong length and the walk
    // would miss the exact end of the file.
    while (at + 12 <= png.size()) {
        last.assign(png.begin() + at + 4, png.begin() + at + 8);
        at += 12 + be32(at);
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(last, "IEND");
    EXPECT_FALSE(engine->services().capture->capture_png((dir / "no/such/folder/x.png").string()));
    // The failed capture is listed as well, with ok false, so the count is two.
    ASSERT_EQ(rec.capture->captures.size(), 2u);
    EXPECT_FALSE(rec.capture->captures[1].ok);
}

// quit() only leaves a request, seen at once by the engine and the recorder; the engine can still
// be used afterwards.
TEST_F(AudioServicesTest, QuitEndsTheRun) {
    engine->services().device->quit();
    EXPECT_TRUE(engine->quit_requested());
    EXPECT_TRUE(rec.device->quit_asked);
}

// Every recorder lists what it was asked, in order, stamped with the game time.
TEST_F(AudioServicesTest, RecordersListTheirCallsInOrder) {
    Services& s = engine->services();
    AudioSource& game = source("SoundGame", "hum", false);
    // Two frames before each group of calls give the groups different stamps: 0.125 s for the
    // first and 0.25 s for the second.
    frames(2);
    s.host->invoke("com.android.boot.faker.AndroidHelper", "invoke", "OpenMain");
    s.adverts->show_banner();
    s.analytics->screen_view("Map");
    game.play_one_shot("beep");
    frames(2);
    s.host->invoke("com.android.boot.faker.AndroidHelper", "invoke", "RewardWatchAds");
    s.adverts->request_interstitial();
    s.adverts->hide_banner();
    s.analytics->screen_view("Shop");
    s.leaderboards->sign_in();
    s.leaderboards->submit("board-levels", 6);
    s.leaderboards->show_boards();
    s.url->open("https://example.com/store");
    // The picture does not exist; the request is recorded all the same, marked as failed.
    s.sharing->share_image((dir / "none.png").string(), "Awesome!");
    s.device->vibrate();
    s.device->set_keep_awake(true);
    game.play();

    nlohmann::json j = rec.to_json();
    // Takes one text field from every entry of a list. A missing or non-text value makes get
    // throw, which fails the test.
    auto field = [](const nlohmann::json& list, const char* key) {
        std::vector<std::string> v;
        for (auto& e : list) v.push_back(e[key].get<std::string>());
        return v;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(field(j["host"], "message"), (V{"OpenMain", "RewardWatchAds"}));
    EXPECT_EQ(j["host"][0]["class"], "com.android.boot.faker.AndroidHelper");
    EXPECT_DOUBLE_EQ(j["host"][0]["time"].get<double>(), 2 * kStep);
    EXPECT_DOUBLE_EQ(j["host"][1]["time"].get<double>(), 4 * kStep);
    EXPECT_EQ(field(j["adverts"], "call"), (V{"show_banner", "interstitial", "hide_banner"}));
    EXPECT_EQ(field(j["analytics"], "screen"), (V{"Map", "Shop"}));
    EXPECT_EQ(field(j["leaderboards"], "call"), (V{"sign_in", "submit", "show_boards"}));
    EXPECT_EQ(j["leaderboards"][1]["board"], "board-levels");
    EXPECT_EQ(j["leaderboards"][1]["score"], 6);
    EXPECT_EQ(field(j["url"], "url"), (V{"https://example.com/store"}));
    EXPECT_EQ(j["sharing"][0]["text"], "Awesome!");
    EXPECT_EQ(j["sharing"][0]["ok"], false);  // no such picture
    EXPECT_EQ(field(j["device"], "call"), (V{"vibrate", "keep_awake"}));
    EXPECT_EQ(field(j["audio"]["calls"], "call"), (V{"one_shot", "play"}));
    EXPECT_EQ(field(j["audio"]["calls"], "clip"), (V{"beep", "hum"}));
    EXPECT_EQ(j["audio"]["calls"][0]["channel"], "SoundGame");
    EXPECT_EQ(j["audio"]["calls"][0]["frame"], 2);
    // The source does not loop, but no frame has run since play(), so the hum is still at its
    // start.
    EXPECT_EQ(j["audio"]["channels"][0]["playing"], true);
}

}  // namespace
}  // namespace hs

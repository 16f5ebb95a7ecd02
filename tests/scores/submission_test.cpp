// The submission reader: a good run and a good name form read back as written; every kind of bad
// body is refused with its reason, never read in part.
#include "scores/submission.h"

#include <gtest/gtest.h>

#include <string>

namespace hs::scores {
namespace {

// Builds bodies with the client's own writers, passes them to the reader and compares the parsed
// form or the refusal text with what is expected. The tests of refused bodies start from one good
// run and change a single piece of it, so a refusal can be traced to that piece. An accepted body
// yields an empty reason, which links the positive and negative checks. Name rules and level names
// are tested directly through their own functions, without a body around them.
const std::string kPlayer(32, 'a');
const std::string kSecret(64, '7');

// The span borrows the string's storage and copies nothing, so the string has to stay alive while
// the span is in use.
std::span<const std::byte> bytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

// Later edits search this text, so its values matter: the default replay is 11 bytes, giving
// "replay 11", and the time 88.25 is written as "88.250".
std::string run_body(const std::string& replay = "REPLAYBYTES") {
    RunForm f{kPlayer, kSecret, Claim{"Level4", "victory", 12345, 7, 88.25}, bytes(replay)};
    return write_run(f);
}

// An accepted body gives "", so a caller looking for a non-empty fragment fails when a bad body is
// let through.
std::string reason_of(const std::string& body, SubmissionLimits limits = {}) {
    auto r = read_submission(bytes(body), limits);
    auto* e = std::get_if<ReadError>(&r);
    return e ? e->reason : "";
}

TEST(SubmissionReader, ReadsWhatTheClientWrites) {
    // The explicit length keeps the leading NUL, without which the string would be empty. The 11
    // bytes also hold an empty line of their own, so the reader must end the header at the first
    // one.
    std::string replay = std::string("\0\n\nbinary\r\n", 11);
    std::string body = run_body(replay);
    auto read = read_submission(bytes(body), {});
    // This has to be an ASSERT: std::get below would throw if the read had been refused.
    ASSERT_TRUE(std::holds_alternative<Form>(read)) << reason_of(body);
    auto& run = std::get<RunForm>(std::get<Form>(read));
    EXPECT_EQ(run.player, kPlayer);
    EXPECT_EQ(run.secret, kSecret);
    EXPECT_EQ(run.claim.level, "Level4");
    EXPECT_EQ(run.claim.result, "victory");
    EXPECT_EQ(run.claim.score, 12345);
    EXPECT_EQ(run.claim.wave, 7);
    EXPECT_DOUBLE_EQ(run.claim.time, 88.25);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.replay.data()), run.replay.size()), replay);

    // The outer spaces are gone after the round trip, while the space inside the name stays.
    std::string name = write_name(NameForm{kPlayer, kSecret, "  小鸡 Hunter "});
    auto n = read_submission(bytes(name), {});
    ASSERT_TRUE(std::holds_alternative<Form>(n)) << reason_of(name);
    EXPECT_EQ(std::get<NameForm>(std::get<Form>(n)).name, "小鸡 Hunter");
}

TEST(SubmissionReader, RefusesBadBodiesWithTheirReason) {
    std::string good = run_body();
    // Replaces the first match in a copy, leaving the good body untouched for the next case. The
    // searched text must be present, because replace throws when find returns npos.
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string b = good;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    // The reason is a fragment of the expected message, and must not be empty, since an empty
    // fragment is found in any text.
    struct Case {
        std::string body, reason;
    } cases[] = {
        {"", "the header does not end with an empty line"},
        {"henstorm-run 1\nplayer x", "the header does not end with an empty line"},
        {"\n", "the body is empty"},
        {edit("henstorm-run 1", "henstorm-run 2"), "neither"},
        {edit("player " + kPlayer, "player " + std::string(32, 'A')), "player id is not 32 lower-case hex"},
        {edit("player " + kPlayer, "player " + std::string(31, 'a')), "player id"},
        {edit("secret " + kSecret, "secret " + std::string(63, '7')), "secret is not 64"},
        {edit("secret " + kSecret + "\n", ""), "has no \"secret\""},
        {edit("level Level4", "level Level33"), "the level is not one of"},
        {edit("level Level4", "level level4"), "the level is not one of"},
        {edit("level Level4", "level Level04"), "the level is not one of"},
        {edit("result victory", "result unfinished"), "neither victory nor defeat"},
        {edit("result victory", "result defeat"), "a campaign defeat enters no board"},
        {edit("score 12345", "score -1"), "the score is not a whole number"},
        {edit("score 12345", "score 12e3"), "the score is not a whole number"},
        {edit("score 12345", "score 99999999999999999999"), "the score is not a whole number"},
        {edit("wave 7", "wave seven"), "the wave"},
        {edit("time 88.250", "time nan"), "the time"},
        {edit("time 88.250", "time 7201"), "the time"},
        {edit("replay 11", "replay 12"), "not as long as the header says"},
        {edit("replay 11", "replay 10"), "not as long as the header says"},
        {edit("replay 11", "replay 0"), "the replay length"},
        {edit("wave 7\n", "wave 7\nwave 8\n"), "names \"wave\" twice"},
        {edit("wave 7\n", "wave 7\nextra 1\n"), "unknown field"},
        {edit("wave 7\n", "wave\n"), "not \"key value\""},
        {edit("wave 7\n", "wave 7" + std::string(200, ' ') + "\n"), "longer than 128 bytes"},
        {write_name(NameForm{kPlayer, kSecret, "x"}) + "trailing", "nothing after its header"},
    };
    for (auto& c : cases) {
        std::string why = reason_of(c.body);
        EXPECT_NE(why.find(c.reason), std::string::npos) << "body: " << c.body.substr(0, 80) << "\ngot: " << why;
    }
    // The same 11-byte replay passes under the default limits, so the lowered limit of 10 alone
    // causes this refusal. The message quotes the limit in force.
    SubmissionLimits small;
    small.max_replay_bytes = 10;
    EXPECT_NE(reason_of(good, small).find("the replay length is not 1..10 bytes"), std::string::npos);
}

TEST(SubmissionReader, NamesAreBoundedAndPrintable) {
    // The length limit counts characters, not bytes: 25 one-byte letters are refused while 72
    // bytes of Chinese text pass.
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"Ada", true},
        {"小鸡猎人", true},
        {std::string(24, 'x'), true},
        {std::string(25, 'x'), false},
        {"鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡鸡", true},  // 24 characters, 72 bytes
        {"   ", false},
        {"tab\there", false},
        {"bell\a", false},
        {"del\x7f", false},
        {"c1\xc2\x85", false},           // U+0085, next line
        {"rtl\xe2\x80\xae", false},      // U+202E, right-to-left override
        {"zero\xe2\x80\x8bwidth", false},  // U+200B
        {"bad\xff", false},
        {"cut\xe5\xb0", false},          // a character cut short
        {"over\xc0\xaf", false},         // an overlong '/'
        {"sur\xed\xa0\x80", false},      // a surrogate
        {"x'); DROP TABLE runs;--", true},
    };
    for (auto& c : cases) EXPECT_EQ(name_problem(c.name).empty(), c.ok) << c.name << ": " << name_problem(c.name);
}

TEST(SubmissionReader, KnowsTheRankedLevels) {
    // The campaign levels run from 1 to 32. Level40 is ranked without being one of them, and
    // Level33 is not ranked, so the ranked names are not one unbroken range.
    for (int n = 1; n <= 32; ++n) EXPECT_TRUE(is_campaign_level("Level" + std::to_string(n)));
    for (auto bad : {"Level0", "Level33", "Level40 ", "Level", "Level-1", "Level+1", "LEVEL1", "Main"})
        EXPECT_FALSE(is_ranked_level(bad)) << bad;
    EXPECT_TRUE(is_ranked_level("Level40"));
    EXPECT_FALSE(is_campaign_level("Level40"));
}

}  // namespace
}  // namespace hs::scores

/*
 * Turns the bytes of a request into a checked run or name form, or into one reason for refusing
 * it, and writes the same two forms back out. read_submission drives the reading: read_header
 * splits the header into keys and values, then each value meets its own rule, and the first
 * failure ends the work. Header values are views into the request body; a form gets its own copies
 * of the text, while the replay stays a view. The public rule functions are the very ones the
 * reader applies, so asking them beforehand gives the same answer.
 */
#include "scores/submission.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <optional>
#include <vector>

namespace hs::scores {
namespace {

// A carriage return counts towards this, the line feed does not. The longest trimmed name fits:
// "name " takes 5 bytes and 24 characters of 4 bytes take 96, together 101.
constexpr std::size_t kMaxHeaderLine = 128;
// Compared with a zero-based index, so 17 lines pass: the kind, up to 15 fields and the empty
// line.
constexpr std::size_t kMaxHeaderLines = 16;

// An empty string passes, so callers check the length as well.
bool is_lower_hex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Accepts a decimal number within lo..hi, both included. from_chars skips no blanks and takes no
// plus sign, and the end check refuses trailing text such as "12a". A minus sign does parse, so it
// is lo that keeps negative numbers out.
std::optional<std::int64_t> whole_number(std::string_view s, std::int64_t lo, std::int64_t hi) {
    std::int64_t v = 0;
    // The largest int64 has 19 digits; a 19-digit number beyond it still fails through ec.
    if (s.empty() || s.size() > 19) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// Seconds written as digits with an optional fraction ("88.25"), nothing else.
std::optional<double> seconds(std::string_view s, double hi) {
    // The cap also keeps v below 1e16, so the loops cannot overflow it.
    if (s.empty() || s.size() > 16) return std::nullopt;
    std::size_t dot = s.find('.');
    auto whole = s.substr(0, dot);
    auto fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    // Refuses ".5" and "5.". Without a dot, the whole string is the whole part and the empty
    // fraction is fine.
    if (whole.empty() || (dot != std::string_view::npos && fraction.empty())) return std::nullopt;
    double v = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // For "88.25" the first loop gives 88, then 2 * 0.1 and 5 * 0.01 are added. A second dot ends
    // up in the fraction and fails the digit test there.
    double scale = 0.1;
    for (char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        v += (c - '0') * scale;
        scale /= 10;
    }
    if (v > hi) return std::nullopt;
    return v;
}

// Decodes one UTF-8 code point at s[i], moving i past it; nullopt for a malformed sequence
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes the lead byte promises; -1 marks a byte that cannot
    // start a sequence, such as a stray 0x80.
    int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0 || i + n >= s.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte; each continuation byte adds six more. C3 A9 gives
    // 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest value that needs n continuation bytes. C0 AF decodes to 0x2F, below 0x80, and
    // is refused as overlong.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += n + 1;
    return cp;
}

// Also covers zero-width characters, direction marks and the byte order mark, which would be
// invisible in a name. U+200D is among them, so emoji joined with it are refused.
bool is_control(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF ||
           (cp >= 0x200B && cp <= 0x200F);
}

// The header: "key value" lines up to an empty line. Gives the lines and where the rest starts.
struct Header {
    // The views here and in fields point into the text given to read_header, which must outlive
    // them.
    std::string_view kind;
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    std::size_t body_start = 0;
};

std::variant<Header, ReadError> read_header(std::string_view text) {
    Header h;
    std::size_t pos = 0;
    for (std::size_t lines = 0;; ++lines) {
        // Looks for the line feed first, so an entirely empty body is reported as a header without
        // an end.
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) return ReadError{"the header does not end with an empty line"};
        if (end - pos > kMaxHeaderLine) return ReadError{"a header line is longer than 128 bytes"};
        if (lines > kMaxHeaderLines) return ReadError{"the header has too many lines"};
        std::string_view line = text.substr(pos, end - pos);
        // Accepts CRLF line ends too; a line holding only a carriage return therefore ends the
        // header.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        if (line.empty()) break;
        if (lines == 0) {
            h.kind = line;
            continue;
        }
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos || space == 0) return ReadError{"a header line is not \"key value\""};
        std::string_view key = line.substr(0, space);
        for (auto& [k, v] : h.fields)
            if (k == key) return ReadError{"the header names \"" + std::string(key) + "\" twice"};
        // Splits at the first space only, so a value may contain spaces or be empty; the rule for
        // that field decides.
        h.fields.emplace_back(key, line.substr(space + 1));
    }
    if (h.kind.empty()) return ReadError{"the body is empty"};
    h.body_start = pos;
    return h;
}

std::optional<std::string_view> field(const Header& h, std::string_view key) {
    for (auto& [k, v] : h.fields)
        if (k == key) return v;
    return std::nullopt;
}

std::string missing(std::string_view key) { return "the header has no \"" + std::string(key) + "\""; }

std::string check_known(const Header& h, std::initializer_list<std::string_view> keys) {
    for (auto& [k, v] : h.fields) {
        bool known = false;
        for (auto key : keys) known = known || key == k;
        // The key comes from the sender, so only its first 32 bytes are repeated in the message.
        if (!known) return "the header has an unknown field \"" + std::string(k.substr(0, 32)) + "\"";
    }
    return {};
}

}  // namespace

std::string player_id_problem(std::string_view id) {
    if (id.size() != kPlayerIdHex || !is_lower_hex(id)) return "the player id is not 32 lower-case hex digits";
    return {};
}

std::string secret_problem(std::string_view secret) {
    if (secret.size() != kSecretHex || !is_lower_hex(secret)) return "the secret is not 64 lower-case hex digits";
    return {};
}

std::string trim_name(std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return std::string(name);
}

std::string name_problem(std::string_view raw) {
    std::string name = trim_name(raw);
    if (name.empty()) return "the name is empty";
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size();) {
        auto cp = next_code_point(name, i);
        if (!cp) return "the name is not valid UTF-8";
        if (is_control(*cp)) return "the name has a control character";
        // Counts code points, so 24 pass whatever their length in bytes, and the 25th is refused.
        if (++chars > kNameMaxChars) return "the name is longer than 24 characters";
    }
    return {};
}

bool is_campaign_level(std::string_view level) {
    // The size test comes before level[5] is read. Refusing a leading zero leaves one spelling per
    // level: "Level7" passes, "Level07" does not.
    if (!level.starts_with("Level") || level.size() < 6 || level.size() > 7 || level[5] == '0') return false;
    auto n = whole_number(level.substr(5), 1, 32);
    return n.has_value();
}

bool is_ranked_level(std::string_view level) { return level == "Level40" || is_campaign_level(level); }

std::variant<Form, ReadError> read_submission(std::span<const std::byte> body, const SubmissionLimits& limits) {
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    // A header within the limits takes at most 17 * 129 = 2193 bytes, so this window never cuts a
    // valid one, and a large replay is not searched for line ends.
    auto header = read_header(text.substr(0, std::min<std::size_t>(text.size(), 4096)));
    if (auto* e = std::get_if<ReadError>(&header)) return *e;
    auto& h = std::get<Header>(header);

    auto player = field(h, "player");
    auto secret = field(h, "secret");
    if (!player) return ReadError{missing("player")};
    if (!secret) return ReadError{missing("secret")};
    if (auto p = player_id_problem(*player); !p.empty()) return ReadError{p};
    if (auto p = secret_problem(*secret); !p.empty()) return ReadError{p};

    if (h.kind == "henstorm-player 1") {
        if (auto p = check_known(h, {"player", "secret", "name"}); !p.empty()) return ReadError{p};
        auto name = field(h, "name");
        if (!name) return ReadError{missing("name")};
        if (auto p = name_problem(*name); !p.empty()) return ReadError{p};
        if (h.body_start != text.size()) return ReadError{"a name form has nothing after its header"};
        return Form{NameForm{std::string(*player), std::string(*secret), trim_name(*name)}};
    }
    if (h.kind != "henstorm-run 1")
        return ReadError{"the body is neither \"henstorm-run 1\" nor \"henstorm-player 1\""};

    if (auto p = check_known(h, {"player", "secret", "level", "result", "score", "wave", "time", "replay"});
        !p.empty())
        return ReadError{p};
    RunForm run;
    run.player = *player;
    run.secret = *secret;
    // Once this loop has passed, the fields below can be dereferenced without another test.
    for (auto key : {"level", "result", "score", "wave", "time", "replay"})
        if (!field(h, key)) return ReadError{missing(key)};
    auto level = *field(h, "level");
    if (!is_ranked_level(level)) return ReadError{"the level is not one of Level1..Level32 or Level40"};
    auto result = *field(h, "result");
    if (result != "victory" && result != "defeat") return ReadError{"the result is neither victory nor defeat"};
    if (result == "defeat" && level != "Level40") return ReadError{"a campaign defeat enters no board"};
    auto score = whole_number(*field(h, "score"), 0, 1'000'000'000'000);
    if (!score) return ReadError{"the score is not a whole number from 0"};
    auto wave = whole_number(*field(h, "wave"), 0, 100000);
    if (!wave) return ReadError{"the wave is not a whole number from 0"};
    auto time = seconds(*field(h, "time"), limits.max_seconds);
    if (!time) return ReadError{"the time is not a number of seconds within the longest run allowed"};
    auto length = whole_number(*field(h, "replay"), 1, static_cast<std::int64_t>(limits.max_replay_bytes));
    if (!length) return ReadError{"the replay length is not 1.." + std::to_string(limits.max_replay_bytes) + " bytes"};
    // The length must match exactly, so both a cut-off replay and extra bytes after it are
    // refused.
    if (text.size() - h.body_start != static_cast<std::size_t>(*length))
        return ReadError{"the replay is not as long as the header says"};
    run.claim = Claim{std::string(level), std::string(result), *score, static_cast<int>(*wave), *time};
    run.replay = body.subspan(h.body_start);
    return Form{std::move(run)};
}

// Does not check the form: an empty replay is written as "replay 0", which read_submission
// refuses.
std::string write_run(const RunForm& f) {
    char time[32];
    // Rounding to three decimals moves the time by at most 0.0005 s, far inside the 0.05 s that
    // judge allows.
    std::snprintf(time, sizeof time, "%.3f", f.claim.time);
    std::string out = "henstorm-run 1\nplayer " + f.player + "\nsecret " + f.secret + "\nlevel " + f.claim.level +
                      "\nresult " + f.claim.result + "\nscore " + std::to_string(f.claim.score) + "\nwave " +
                      std::to_string(f.claim.wave) + "\ntime " + std::string(time) + "\nreplay " +
                      std::to_string(f.replay.size()) + "\n\n";
    out.append(reinterpret_cast<const char*>(f.replay.data()), f.replay.size());
    return out;
}

std::string write_name(const NameForm& f) {
    return "henstorm-player 1\nplayer " + f.player + "\nsecret " + f.secret + "\nname " + f.name + "\n\n";
}

}  // namespace hs::scores

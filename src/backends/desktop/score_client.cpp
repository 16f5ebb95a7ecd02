/*
 * Drives the exchange with the score server as a small state machine that has one request in
 * flight at a time. tick() polls that request and hands its result to on_answer(), which records
 * the outcome for the current step and calls next_step() to issue the following request; a round
 * goes through name, runs, verdicts and ranks, then rests until due_. What has been handled lives
 * in sent_, keyed by a hash of each replay's bytes and mirrored to disk, and it decides which
 * replay files still count as unsent. A failed request ends the round, and whatever has no entry
 * in sent_ is picked up again by a later one.
 */
#include "backends/desktop/score_client.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "keys/keys.h"
#include "services/settings.h"

namespace hs::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kReplaysFolder = "replays";
constexpr const char* kStateFile = "scores-sent.json";
constexpr const char* kForm = "application/octet-stream";

WebLimits limits() {
    WebLimits l;
    l.max_bytes = 64u << 10;
    l.timeout = 20;
    return l;
}

// Gives two digits per byte, so callers pass half the hex length they want; a byte 0xa7 becomes
// "a7".
std::string random_hex(std::size_t bytes) {
    std::random_device device;  // the system's generator
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        unsigned v = device() & 0xFF;
        out += kDigits[v >> 4];
        out += kDigits[v & 15];
    }
    return out;
}

// A run's key: FNV-1a over its bytes, as hex.
std::string key_of(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    // The unsigned char matters: a plain char may be signed, and bytes above 0x7f would then
    // change the upper bits of the hash.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char out[17];
    // Zero padding keeps the key at 16 digits, which with the terminator fills the 17 bytes. Keys
    // are stored in the state file, so a change to the hash or this format makes every recorded
    // run look unsent.
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// The replay files, in name order.
std::vector<fs::path> replay_files(const std::string& data_dir) {
    std::vector<fs::path> files;
    // With an error code a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(fs::path(data_dir) / kReplaysFolder, ec))
        if (e.is_regular_file(ec) && e.path().extension() != ".tmp") files.push_back(e.path());
    // Directory order is unspecified; sorting fixes the order in which next_unsent() offers the
    // runs.
    std::sort(files.begin(), files.end());
    return files;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The server's words on a refusal, or the request's own failure.
std::string reason_of(const WebResult& r) {
    // Parsing without exceptions turns a body that is not JSON into a discarded value, which fails
    // is_object() and falls through to the request's error.
    json j = json::parse(r.text, nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_string()) return j["error"].get<std::string>();
    return r.error;
}

}  // namespace

ScoreClient::ScoreClient(Web& web, Preferences& prefs, std::string data_dir, std::string log_path,
                         ClaimReader read_claim)
    : web_(web),
      prefs_(prefs),
      data_dir_(std::move(data_dir)),
      log_("scores", std::move(log_path)),
      read_claim_(std::move(read_claim)) {
    load_state();
}

// Trailing slashes go because next_step() appends paths that begin with one: "host//" becomes
// "host". A value of slashes alone becomes empty, which makes the client inactive.
std::string ScoreClient::address() const {
    std::string a = keys::read(prefs_, keys::ScoreServer);
    if (a.empty()) a = std::string(settings::ScoreServerAddress);
    while (!a.empty() && a.back() == '/') a.pop_back();
    return a;
}

// Translates the game's board id by position, so LeaderboardTitles and ScoreServerBoards must list
// the boards in the same order.
std::optional<GlobalRank> ScoreClient::rank(std::string_view game_board) const {
    for (std::size_t i = 0; i < std::size(settings::LeaderboardTitles); ++i)
        if (settings::LeaderboardTitles[i].id == game_board) {
            auto it = ranks_.find(settings::ScoreServerBoards[i]);
            if (it != ranks_.end()) return it->second;
        }
    return std::nullopt;
}

// Reads and hashes every replay file on each call. Runs recorded as "unsent" or "refused" have an
// entry too and are not counted.
int ScoreClient::waiting() const {
    int n = 0;
    for (auto& path : replay_files(data_dir_)) n += sent_.count(key_of(read_bytes(path))) ? 0 : 1;
    return n;
}

// Looks up the file's present contents, so a replay overwritten with a new run has no result until
// that run gets its own entry.
std::optional<ScoreClient::Sent> ScoreClient::sent(std::string_view file) const {
    auto path = fs::path(data_dir_) / kReplaysFolder / file;
    auto it = sent_.find(key_of(read_bytes(path)));
    if (it == sent_.end()) return std::nullopt;
    return it->second;
}

void ScoreClient::tick(double now) {
    now_ = now;
    if (step_ != Step::Idle) {
        WebResult r = web_.poll(request_);
        if (r.state == WebState::Pending) return;
        // The result is already held in r. The request is dropped before on_answer(), which may
        // start another and overwrite request_.
        web_.cancel(request_);
        on_answer(r);
        return;
    }
    // due_ starts at 0, so the first round needs no wait. A sync_soon() during a round leaves due_
    // at 0, and the next round follows once this one ends, unless a failure sets a later time.
    if (now >= due_ && active() && !data_dir_.empty()) start_round();
}

// Id and secret are replaced together when either is malformed, so an old id is never paired with
// a new secret.
void ScoreClient::ensure_player() {
    if (scores::player_id_problem(keys::read(prefs_, keys::ScorePlayer)).empty() &&
        scores::secret_problem(keys::read(prefs_, keys::ScoreSecret)).empty())
        return;
    keys::write(prefs_, keys::ScorePlayer, random_hex(scores::kPlayerIdHex / 2));
    keys::write(prefs_, keys::ScoreSecret, random_hex(scores::kSecretHex / 2));
    prefs_.flush();
    log_.info("a new player id for the global boards: " + keys::read(prefs_, keys::ScorePlayer));
}

void ScoreClient::start_round() {
    ensure_player();
    // Counted from the start of the round, not its end.
    due_ = now_ + kRoundSeconds;
    to_ask_.clear();
    // Rebuilt from sent_, so verdicts still open from an earlier session or a round cut short are
    // asked for again.
    for (auto& [key, s] : sent_)
        if (s.state == "queued" || s.state == "verifying") to_ask_.push_back(key);
    step_ = Step::Name;
    next_step();
}

// The round's steps in order: the name if it changed, every run not yet sent, the verdicts
// awaited, then the ranks. Each step is one request; a step with nothing to do passes on.
void ScoreClient::next_step() {
    const std::string base = address();
    const std::string player = keys::read(prefs_, keys::ScorePlayer);
    const std::string secret = keys::read(prefs_, keys::ScoreSecret);
    for (;;) {
        if (step_ == Step::Name) {
            std::string name = scores::trim_name(keys::read(prefs_, keys::ScoreName));
            // name_sent_ is not saved to disk, so a valid name is posted once per session and
            // again after a change. An empty or invalid name does not hold up the runs.
            if (!name.empty() && name != name_sent_ && scores::name_problem(name).empty()) {
                request_ = web_.post(base + "/v1/players", scores::write_name({player, secret, name}), kForm, limits());
                return;
            }
            step_ = Step::Run;
        }
        if (step_ == Step::Run) {
            // Each run taken here must end up in sent_, or next_unsent() would return it again at
            // once and the loop would not end. Only failed() leaves it out, and that ends the
            // round.
            if (auto run = next_unsent()) {
                auto span = std::as_bytes(std::span(run->bytes.data(), run->bytes.size()));
                std::string why;
                // The size is tested first, so an oversized file is never parsed; exactly
                // kMaxReplayBytes still passes.
                auto claim = run->bytes.size() <= kMaxReplayBytes ? read_claim_(span, &why) : std::nullopt;
                if (run->bytes.size() > kMaxReplayBytes) why = "larger than the server takes";
                if (!claim) {
                    sent_[run->key] = Sent{0, "unsent", why, run->file};
                    log_.error("replay " + run->file + " is not sent: " + why);
                    save_state();
                    continue;
                }
                // A defeat is sent only for Level40, while an unfinished run is not sent for any
                // level.
                if (!scores::is_ranked_level(claim->level) || claim->result == "unfinished" ||
                    (claim->result == "defeat" && claim->level != "Level40")) {
                    sent_[run->key] = Sent{0, "unsent", "enters no board", run->file};
                    save_state();
                    continue;
                }
                // Kept for on_answer(), which runs in a later tick when the local run is gone.
                key_ = run->key;
                file_ = run->file;
                scores::RunForm form{player, secret, *claim, span};
                request_ = web_.post(base + "/v1/runs", scores::write_run(form), kForm, limits());
                return;
            }
            step_ = Step::Status;
        }
        if (step_ == Step::Status) {
            // Only looks at the last key; on_answer() removes it once the server has replied.
            if (!to_ask_.empty()) {
                request_ = web_.start(base + "/v1/runs/" + std::to_string(sent_[to_ask_.back()].run), WebKind::Text,
                                      limits());
                return;
            }
            step_ = Step::Ranks;
            request_ = web_.start(base + "/v1/players/" + player + "/ranks", WebKind::Text, limits());
            return;
        }
        step_ = Step::Idle;
        return;
    }
}

// Files with identical bytes share a key, so once one has an entry the others are passed over as
// well.
std::optional<ScoreClient::Unsent> ScoreClient::next_unsent() const {
    for (auto& path : replay_files(data_dir_)) {
        Unsent run{path.filename().string(), "", read_bytes(path)};
        run.key = key_of(run.bytes);
        if (!sent_.count(run.key)) return run;
    }
    return std::nullopt;
}

// The wait doubles up to kRoundSeconds: successive failures wait 30, 60, 120 and then 120 seconds.
// on_answer() resets it as soon as the server answers, even with a refusal.
void ScoreClient::failed(const std::string& why) {
    log_.error("the score server did not answer (" + why + "); trying again in " +
               std::to_string(static_cast<int>(retry_)) + " s");
    due_ = now_ + retry_;
    retry_ = std::min(retry_ * 2, kRoundSeconds);
    step_ = Step::Idle;
}

void ScoreClient::on_answer(const WebResult& r) {
    // No answer, or a server that cannot now: the round ends and the rest waits for the next.
    if (r.status == 0 || r.status >= 500 || r.status == 429) return failed(reason_of(r));
    retry_ = kRetrySeconds;
    // After a refusal j stays null, so the is_object() tests below fail without a separate check.
    json j = r.state == WebState::Done ? json::parse(r.text, nullptr, false) : json();
    switch (step_) {
    case Step::Name:
        if (r.state == WebState::Done) {
            name_sent_ = scores::trim_name(keys::read(prefs_, keys::ScoreName));
            log_.info("the name \"" + name_sent_ + "\" is on the global boards");
        } else {
            name_sent_ = scores::trim_name(keys::read(prefs_, keys::ScoreName));  // not asked again until it changes
            log_.error("the name was refused: " + reason_of(r));
        }
        step_ = Step::Run;
        break;
    case Step::Run:
        if (r.state == WebState::Done && j.is_object() && j.contains("run")) {
            Sent& s = sent_[key_];
            s = Sent{j["run"].get<long>(), j.value("state", "queued"), j.value("reason", ""), file_};
            log_.info("replay " + s.file + " sent: run " + std::to_string(s.run));
            // Verdicts are taken from the back, so a run put at the front is asked about last:
            // with A, B waiting and C just sent, the order is B, A, C.
            if (s.state == "queued" || s.state == "verifying") to_ask_.insert(to_ask_.begin(), key_);
        } else {
            Sent& s = sent_[key_];
            s = Sent{0, "refused", reason_of(r), file_};
            log_.error("replay " + s.file + " refused: " + s.reason);
        }
        save_state();
        break;
    case Step::Status: {
        Sent& s = sent_[to_ask_.back()];
        // Removed whatever the reply says, so a run still being verified is asked about once per
        // round and does not keep the round going. The reference s points into sent_ and stays
        // valid.
        to_ask_.pop_back();
        if (j.is_object() && j.contains("state")) {
            s.state = j["state"].get<std::string>();
            s.reason = j.value("reason", "");
            if (s.state == "refused") log_.error("run " + std::to_string(s.run) + " refused: " + s.reason);
            save_state();
        }
        break;
    }
    case Step::Ranks:
        if (j.is_object() && j.contains("boards") && j["boards"].is_object()) {
            // Cleared only for a well-formed answer; otherwise the ranks already known stay.
            ranks_.clear();
            for (auto& [board, e] : j["boards"].items())
                if (e.is_object() && e.contains("rank") && e["rank"].is_number_integer())
                    ranks_[board] = GlobalRank{e["rank"].get<long>(), e.value("value", 0L)};
        }
        step_ = Step::Idle;
        return;
    case Step::Idle:
        return;
    }
    next_step();
}

void ScoreClient::load_state() {
    std::ifstream in(fs::path(data_dir_) / kStateFile, std::ios::binary);
    // No state file is the normal first start, so nothing is logged.
    if (!in) return;
    json j = json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("sent") || !j["sent"].is_object()) {
        log_.error(std::string(kStateFile) + " is damaged; runs will be sent again (the server knows them)");
        return;
    }
    for (auto& [key, s] : j["sent"].items())
        if (s.is_object())
            sent_[key] = Sent{s.value("run", 0L), s.value("state", ""), s.value("reason", ""), s.value("file", "")};
}

// Written whole to a temporary file, then moved over the old one.
void ScoreClient::save_state() {
    if (data_dir_.empty()) return;
    json sent = json::object();
    for (auto& [key, s] : sent_)
        sent[key] = {{"run", s.run}, {"state", s.state}, {"reason", s.reason}, {"file", s.file}};
    fs::path path = fs::path(data_dir_) / kStateFile, tmp = path;
    // The temporary file sits in the same folder, so the rename stays within one file system.
    tmp += ".tmp";
    {
        // The enclosing block closes the stream before the rename; if the write fails, the return
        // leaves the old state file in place.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << json{{"sent", sent}}.dump(1) << '\n';
        if (!out) return log_.error("cannot write " + tmp.string());
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) log_.error("cannot replace " + path.string() + ": " + ec.message());
}

}  // namespace hs::desktop

// The game's side of the global boards on the desktop and in the browser: when a score server's
// address is set (empty by default: then nothing here makes a request), the runs the game
// recorded in the data folder's "replays/" are sent to it, one at a time, each once; a run that
// cannot be sent now (offline, a server that is down) waits in that folder for the next round.
// The player's rank on each board is fetched for the boards card.
//
// The player is a random id and secret made on first use and kept in the preferences; the
// display name is the one chosen in the game. What was sent and what came of it is kept in
// "scores-sent.json" beside the replays, by the run's bytes (the game writes a level's best run
// again under the same name), so no run is sent twice.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backends/desktop/global_boards.h"
#include "backends/desktop/service_log.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "scores/submission.h"

namespace hs::desktop {

// The claim a recorded run makes (what the recording game saw at its end), or nullopt with the
// reason when the file is not a replay.
using ClaimReader = std::function<std::optional<scores::Claim>(std::span<const std::byte> replay, std::string* why)>;

class ScoreClient : public GlobalBoards {
public:
    static constexpr double kRoundSeconds = 120;   // between rounds while the game runs
    static constexpr double kRetrySeconds = 30;    // after a failed request, doubling up to kRoundSeconds
    static constexpr std::size_t kMaxReplayBytes = 1u << 20;

    ScoreClient(Web& web, Preferences& prefs, std::string data_dir, std::string log_path, ClaimReader read_claim);

    // The server's address: the preference "ScoreServer" when set, else the game's setting.
    std::string address() const;
    bool active() const override { return !address().empty(); }

    // Once a frame: moves the request on, and starts the next round when it is due.
    void tick(double now) override;
    // Asks for a round as soon as the current request is done (the boards button).
    void sync_soon() override { due_ = 0; }

    // The player's place on one of the game's four boards (by the game's board id), once known.
    std::optional<GlobalRank> rank(std::string_view game_board) const override;
    // Runs waiting to be sent, and what came of the ones sent.
    int waiting() const override;
    struct Sent {
        long run = 0;
        std::string state, reason, file;
    };
    // What came of the run now in the replay file `file`, if it was sent.
    std::optional<Sent> sent(std::string_view file) const;

private:
    enum class Step { Idle, Name, Run, Status, Ranks };
    void start_round();
    void next_step();
    void on_answer(const WebResult& r);
    void ensure_player();
    struct Unsent {
        std::string file, key, bytes;
    };
    std::optional<Unsent> next_unsent() const;
    void load_state();
    void save_state();
    void failed(const std::string& why);

    Web& web_;
    Preferences& prefs_;
    std::string data_dir_;
    ServiceLog log_;
    ClaimReader read_claim_;
    std::map<std::string, Sent> sent_;  // by the run's key (a hash of its bytes)
    std::map<std::string, GlobalRank, std::less<>> ranks_;  // by the server's board name
    Step step_ = Step::Idle;
    int request_ = 0;
    std::string key_, file_;  // the run being sent
    std::string name_sent_;
    std::vector<std::string> to_ask_;  // keys of runs whose verdict is awaited
    double now_ = 0, due_ = 0, retry_ = kRetrySeconds;
};

}  // namespace hs::desktop

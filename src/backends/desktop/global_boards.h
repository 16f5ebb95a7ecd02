// What the boards card asks of the global boards (score_client.h): whether there are any, the
// player's place on each of the game's boards, how many runs wait to be sent, a round now.
#pragma once

#include <optional>
#include <string_view>

namespace hs::desktop {

struct GlobalRank {
    long rank = 0;
    long value = 0;
};

class GlobalBoards {
public:
    virtual ~GlobalBoards() = default;
    virtual bool active() const = 0;
    // By the game's board id (settings::LeaderboardTitles).
    virtual std::optional<GlobalRank> rank(std::string_view game_board) const = 0;
    virtual int waiting() const = 0;
    virtual void sync_soon() = 0;
    virtual void tick(double now) = 0;
};

}  // namespace hs::desktop

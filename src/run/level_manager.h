// LevelManager: shows a level's wave groups one after another, waits for each to be
// cleared, writes the endless snapshot at every group start, and ends in victory. The enemy
// fire and the craft hear of the clears and group starts through its listeners.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/component.h"
#include "platform/registry.h"
#include "run/game_manager_behavior.h"
#include "run/run_listener.h"

namespace hs {

class LevelManager : public Component {
public:
    std::vector<ObjectRef> Level;  // the wave groups, in playing order
    int level_current = 0;
    Ref<GameManagerBehavior> gameManager;
    bool spawnedAll = false;
    int count = 0;

    RunListeners listeners;  // told of clears and group starts; filled on awake

    void NextLevel();
    // The scene's "ChickenHouse" as last found, for look-ups that repeat (find_kept).
    ObjectRef& kept_house() { return house_; }

    void awake() override;
    void start() override;
    void update() override;

    static void reflect(TypeBuilder<LevelManager>& t);

private:
    bool craft_in_play();
    void show_group(int index, bool shown);
    Task WaitFirstTurn();
    Task Wait2TurnSpawn();
    ObjectRef craft_;  // "Player_ingame", kept so the clear test looks it up only once
    ObjectRef house_;  // "ChickenHouse", likewise
    uint16_t enemy_tag_ = 0, boss_tag_ = 0;  // ids of the tags the clear test counts
};

}  // namespace hs

// RandomBulletEnemy: the enemy fire of a level, on the chicken house. A random chicken of
// the house drops an egg at a fixed beat; a kill releases the drop; the boosts bought in
// the shop are applied; the endless mode makes the eggs faster and more frequent.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/registry.h"

namespace hs {

class Engine;
class GameManagerBehavior;

class RandomBulletEnemy : public Component {
public:
    static constexpr float kEggFall = 10.5f;  // an egg's end point lies this far below its start
    static constexpr float kItemFall = 15;    // likewise an item's
    static constexpr float kEndlessSpeedUp = 1.011f;
    static constexpr float kEndlessQuicken = 0.989f;

    float timecount = 0;
    float timeSpawnBullet = 0;
    float minSpeedBullet = 0;
    float maxSpeedBullet = 0;
    Ref<GameManagerBehavior> gameManager;
    int rateSpawn = 0;  // percent chance that a roll drops an egg (exclusive)
    int numberRandom = 0;
    std::vector<TemplateRef> bulletPrefab;  // entries 0 to 2
    int rateSpawnItem = 0;                  // inclusive drop thresholds after a kill
    int rateSpawnPower = 0;
    int MaxPowerSpawn = 0;
    int SpawnedPower = 0;
    std::vector<TemplateRef> GunPrefab;  // entries 0 to 3
    TemplateRef itemPrefab;
    TemplateRef PowerPrefab;
    TemplateRef chickenDieEF;
    int numberGetChild = 0;
    bool begin = false;  // the egg switch, set by each wave

    void StartInGame();
    void InstantiateBullet(Vec3 value);
    void RandonItem(Vec3 positionChicken);
    void SpawnItem(Vec3 positionChicken);
    void ChangeRateSpawnBullet();

    void start() override;
    void update() override;

    static void reflect(TypeBuilder<RandomBulletEnemy>& t);

    // Sets a released pickup falling from `from` to `to`. The pickups belong to the craft, so
    // the rules, which know both, set this once when the game's types are registered; until
    // then a pickup keeps the fall its template gives it.
    static inline void (*set_drop_fall)(SceneObject& item, Vec3 from, Vec3 to) = nullptr;

private:
    // An item falling from (x, y, 1) to 15 units below.
    void release(TemplateRef item, Vec3 at);

    ObjectRef craft_;
};

// The enemy fire of the scene's active "ChickenHouse", or nullptr. `house` keeps the house
// found, so that later calls search again only once it is gone.
RandomBulletEnemy* house_fire(Engine& engine, ObjectRef& house);

}  // namespace hs

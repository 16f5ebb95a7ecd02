// MoveItem: a falling pickup. It falls from its start to its target, is recycled below
// the screen, and when the craft's body touches it applies the effect of its valueItem.
// RandomItem: an empty component whose one operation does nothing.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

class Player;

class MoveItem : public Component {
public:
    static constexpr float kBottom = -6;  // recycled once below this height

    Vec3 startPosition;  // set by the spawner right after spawning
    Vec3 targetPosition;
    float distance = 0;  // taken on the first frame after each spawn
    float startTime = 0;
    float speed = 0;    // from the template
    int valueItem = 0;  // what taking it does, see apply_item
    TemplateRef EF_TakeItem;

    void start() override;
    void update() override;
    void on_trigger(SceneObject& other) override;

    static void reflect(TypeBuilder<MoveItem>& t);
};

// What an item of this value does to the craft: 0, 1, 2 and 5 pick gun styles 0, 1, 2
// and 3 (a level up when already picked), 3 a level up, 4 the power-bullet mode; any
// other value nothing.
void apply_item(Player& craft, int valueItem);

class RandomItem : public Component {
public:
    void Randomitem() {}

    static void reflect(TypeBuilder<RandomItem>& t);
};

}  // namespace hs

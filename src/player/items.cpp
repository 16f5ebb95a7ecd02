/*
 * Moves falling pickups and turns a touched one into an upgrade of the craft. The spawner sets the
 * end points, start stamps the clock and the distance, and update works out each position from
 * them. Contact with the craft's body passes valueItem to apply_item, and the item then goes back
 * to the pool.
 */
#include "player/items.h"

#include "audio/sound_manager.h"
#include "platform/engine.h"
#include "platform/pool.h"
#include "player/flight.h"
#include "player/player.h"

namespace hs {

void MoveItem::reflect(TypeBuilder<MoveItem>& t) {
    t.field("startPosition", &MoveItem::startPosition);
    t.field("targetPosition", &MoveItem::targetPosition);
    t.field("distance", &MoveItem::distance);
    t.field("startTime", &MoveItem::startTime);
    t.field("speed", &MoveItem::speed);
    t.field("valueItem", &MoveItem::valueItem);
    t.field("EF_TakeItem", &MoveItem::EF_TakeItem);
}

void MoveItem::start() {
    begin_flight(engine().time.time, startPosition, targetPosition, startTime, distance);
}

void MoveItem::update() {
    SceneObject& self = object();
    // The position comes from the time since startTime, not from the previous position, so uneven
    // frames add up no error.
    Vec3 p = flight_position(startPosition, targetPosition, distance, speed, engine().time.time - startTime);
    self.set_position(p);
    if (p.y < kBottom) engine().pool().recycle(self);
}

void MoveItem::on_trigger(SceneObject& other) {
    if (other.tag() != "Player") return;
    Engine& e = engine();
    if (EF_TakeItem) e.pool().spawn(EF_TakeItem, other.position());
    if (SoundManager* s = SoundManager::Sound) s->Sound_TakeItem();
    // Without a Player instance the effect is skipped, but the item is still used up below.
    if (Player* craft = Player::instance) apply_item(*craft, valueItem);
    e.pool().recycle(object());
}

void apply_item(Player& craft, int valueItem) {
    switch (valueItem) {
        case 0:
            craft.ChangeStypeGun(0);
            break;
        case 1:
            craft.ChangeStypeGun(1);
            break;
        case 2:
            craft.ChangeStypeGun(2);
            break;
        case 3:
            craft.UplevelGun();
            break;
        case 4:
            craft.TakePowerBullet();
            break;
        case 5:
            // Value 3 is already the level up, so the gun style with index 3 is reached through 5.
            craft.ChangeStypeGun(3);
            break;
        default:
            break;  // taken, with no effect
    }
}

void RandomItem::reflect(TypeBuilder<RandomItem>& t) { t.operation("Randomitem", &RandomItem::Randomitem); }

}  // namespace hs

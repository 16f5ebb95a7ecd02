/*
 * Holds the craft's gun style and level, times its power-bullet mode and shield, and turns touches
 * into movement. Two levels run side by side: valuegun is what the craft has now, while run->power
 * keeps the base level that comes back when the mode ends. Pickups and hits change this state at
 * once, and update counts the timers down and ends what has run out. The run state may be missing,
 * so its pointer is tested before use.
 */
#include "player/player.h"

#include "keys/keys.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/scene_object.h"
#include "run/game_manager_behavior.h"

namespace hs {

namespace {

constexpr float kCraftDepth = -2;

Ref<GameManagerBehavior> find_run_state(Engine& e) {
    SceneObject* o = e.find("GameManager");
    return Ref<GameManagerBehavior>(o ? o->get<GameManagerBehavior>() : nullptr);
}

// The finger's point at the craft's depth.
Vec3 finger_at(const Pointer& p) { return {p.world.x, p.world.y, kCraftDepth}; }

}  // namespace

void Player::reflect(TypeBuilder<Player>& t) {
    t.field("numberStypeLast", &Player::numberStypeLast);
    t.field("valuegun", &Player::valuegun);
    t.field("currentValueGun", &Player::currentValueGun);
    t.field("StypeGun", &Player::StypeGun);
    t.field("gameManager", &Player::gameManager);
    t.field("FlyPower", &Player::FlyPower);
    t.field("SaveZone", &Player::SaveZone);
    t.field("Player_Parent", &Player::Player_Parent);
    t.field("saveZone", &Player::saveZone);
    t.field("graceTime", &Player::graceTime);
    t.field("Power", &Player::Power);
    t.field("startTime", &Player::startTime);
    t.field("distance", &Player::distance);
    t.field("timePower", &Player::timePower);
    t.field("relativeDrag", &Player::relativeDrag);
    t.operation("ChangeStypeGun", &Player::ChangeStypeGun);
    t.operation("UplevelGun", &Player::UplevelGun);
    t.operation("TakePowerBullet", &Player::TakePowerBullet);
    t.operation("StartIngame", &Player::StartIngame);
    t.operation("AbsorbHit", &Player::AbsorbHit);
}

void Player::awake() {
    gameManager = find_run_state(engine());
    relativeDrag = keys::read(engine().prefs(), keys::RelativeDrag) == 1;
}

void Player::on_enable() {
    drag_.clear();  // shown again (a continue): the finger that held it before has no hold now
    StartIngame();
}

void Player::on_disable() { drag_.clear(); }

void Player::start() { instance = this; }

// The test matters when another craft has already taken over instance: the old one must not clear
// the new one's pointer.
void Player::on_destroy() {
    if (instance == this) instance = nullptr;
}

void Player::ChangeStypeGun(int numberStypeNew) {
    if (numberStypeNew > 3 || numberStypeNew < 0) return;
    if (numberStypeNew == numberStypeLast) {
        UplevelGun();
        return;
    }
    // An index outside StypeGun gives an empty reference, so a list shorter than four is never
    // read past its end.
    auto gun = [this](int i) -> ObjectRef {
        return i >= 0 && i < static_cast<int>(StypeGun.size()) ? StypeGun[static_cast<std::size_t>(i)]
                                                               : ObjectRef();
    };
    set_shown(gun(numberStypeLast), false);
    set_shown(gun(numberStypeNew), true);  // showing a gun plays its cue and starts its fire
    numberStypeLast = numberStypeNew;
}

// The level is raised on the live instance, or on this craft before any has started, and the run's
// power rises beside it.
void Player::UplevelGun() {
    Player& craft = instance ? *instance : *this;
    GameManagerBehavior* run = gameManager.get();
    if (craft.valuegun == kTopLevel) {
        // The mode forces the top level; the base level still grows underneath it.
        if (craft.Power && run && run->power <= kTopLevel - 1) run->set_Power(run->power + 1);
        return;
    }
    ++craft.valuegun;
    if (run) run->set_Power(run->power + 1);
}

void Player::TakePowerBullet() {
    Power = true;
    set_shown(FlyPower, true);
    valuegun = kTopLevel;  // timePower is left alone: a second pickup does not lengthen the mode
}

// Runs each time the craft is shown, but the boost is set back to 0 here, so one purchase gives
// one shield.
void Player::StartIngame() {
    Preferences& prefs = engine().prefs();
    if (keys::read(prefs, keys::BoughtItem3) != 1) return;
    set_shown(SaveZone, true);
    saveZone = true;
    keys::write(prefs, keys::BoughtItem3, 0);
}

void Player::Protect(float seconds) {
    // Noted only when no grace is running. A second call during grace would see the shield the
    // first one put up and leave it up for good.
    if (graceTime <= 0) shield_before_grace_ = saveZone;
    graceTime = seconds;
    saveZone = true;
    set_shown(SaveZone, true);
}

bool Player::AbsorbHit() {
    // Grace is tested first, so a hit during it does not use up the shield.
    if (graceTime > 0) return true;
    if (saveZone) {
        saveZone = false;
        set_shown(SaveZone, false);
        return true;
    }
    // Power is set even when the mode is off, because update returns early without it. With
    // timePower at 0, the next step of time takes it below zero and the level falls back to
    // run->power.
    Power = true;
    timePower = 0;
    return false;
}

void Player::update() {
    // Keys and pads steer the body like a finger on it, until the run is over.
    GameManagerBehavior* run = gameManager.get();
    engine().input().set_steer_target(run && run->gameOver ? nullptr : &object());
    if (graceTime > 0) {
        graceTime -= engine().time.delta;
        if (graceTime <= 0) {
            graceTime = 0;
            // A shield held before the grace stays up for one more hit.
            if (!shield_before_grace_) {
                saveZone = false;
                set_shown(SaveZone, false);
            }
        }
    }
    if (!Power) return;
    timePower -= engine().time.delta;
    SceneObject* fx = FlyPower.get();
    Animator* anim = fx ? fx->get<Animator>() : nullptr;
    // The mode lasts 6 seconds, so the warning starts after 4.5 and is triggered again on each
    // frame until the end.
    if (timePower < kPowerWarning && anim) anim->set_trigger("play");
    if (timePower < 0) end_power_bullet();
}

void Player::end_power_bullet() {
    // Refilled here because TakePowerBullet does not set it; the next mode relies on finding the
    // full time.
    timePower = kPowerSeconds;
    Power = false;
    // Levels gained during the mode count: from power 4, two pickups make it 6, and valuegun drops
    // from 12 to 6.
    if (GameManagerBehavior* run = gameManager.get()) valuegun = run->power;
    SceneObject* fx = FlyPower.get();
    if (!fx) return;
    if (auto* anim = fx->get<Animator>()) anim->set_bool("play", false);
    for (int i = 0; i < 2 && i < fx->child_count(); ++i) fx->child(i)->show();
    fx->hide();
}

void Player::Grab(const Pointer& pointer) {
    GameManagerBehavior* run = gameManager.get();
    SceneObject* root = object().parent();
    if ((run && run->gameOver) || !root) return;
    drag_.grab(pointer.id, finger_at(pointer), root->position());
}

void Player::Drag(const Pointer& pointer) {
    // The drag is the body's; what moves is the craft's root.
    GameManagerBehavior* run = gameManager.get();
    SceneObject* root = object().parent();
    // The run can end while a finger is still down, so gameOver is tested on each move and not
    // only at the grab.
    if (!drag_.holds(pointer.id) || (run && run->gameOver) || !root) return;
    if (!relativeDrag) {
        root->set_position(finger_at(pointer));  // centred under the finger
        return;
    }
    Vec2 lo, hi;
    field_bounds(engine().camera, lo, hi);
    root->set_position(drag_.follow(finger_at(pointer), lo, hi));
}

void Player::LetGo(const Pointer& pointer) { drag_.let_go(pointer.id); }

void MovePlayer::reflect(TypeBuilder<MovePlayer>& t) { t.field("gameManager", &MovePlayer::gameManager); }

void MovePlayer::awake() { gameManager = find_run_state(engine()); }

void MovePlayer::on_pointer_down(const Pointer& pointer) {
    GameManagerBehavior* run = gameManager.get();
    if (!(run && run->gameOver)) drag_.grab(pointer.id, finger_at(pointer), object().position());
}

// Unlike Player, this moves its own object, centred under the finger whatever the drag preference
// says.
void MovePlayer::on_drag(const Pointer& pointer) {
    GameManagerBehavior* run = gameManager.get();
    if (drag_.holds(pointer.id) && !(run && run->gameOver)) object().set_position(finger_at(pointer));
}

void MovePlayer::on_pointer_up(const Pointer& pointer) { drag_.let_go(pointer.id); }

}  // namespace hs

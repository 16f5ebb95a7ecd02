// Player: the craft's main component, on its body object (tagged "Player", child of the
// root "Player_ingame"). It keeps the gun style and level, runs the power-bullet mode and
// the shield, and moves the craft with the finger that grabbed it (craft_drag.h).
// MovePlayer: the same drag, for an object that moves itself.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/registry.h"
#include "player/craft_drag.h"

namespace hs {

class GameManagerBehavior;

class Player : public Component {
public:
    static constexpr int kTopLevel = 12;
    static constexpr float kPowerSeconds = 6;
    static constexpr float kPowerWarning = 1.5f;  // the last seconds of the mode play the warning

    // The craft's single instance; pickups and the in-level controls reach it here.
    static inline thread_local Player* instance = nullptr;

    int numberStypeLast = 0;  // index in StypeGun of the gun that is shown
    int valuegun = 1;         // gun level; the guns fire for 1 to 12
    int currentValueGun = 0;
    std::vector<ObjectRef> StypeGun;  // the four guns, by style
    Ref<GameManagerBehavior> gameManager;
    ObjectRef FlyPower;  // power-bullet effect, animator parameter "play"
    ObjectRef SaveZone;  // shield effect
    ObjectRef Player_Parent;
    bool saveZone = false;  // the shield is up
    bool Power = false;     // power-bullet mode is running
    float startTime = 0;
    float distance = 0;
    float timePower = kPowerSeconds;  // seconds of the mode left
    float graceTime = 0;              // seconds the shield still takes every hit
    bool relativeDrag = false;        // the craft moves by the finger's motion (read on creation)

    // Switches the gun style, or raises the gun level when n is already the style.
    void ChangeStypeGun(int numberStypeNew);
    // Raises the gun level and the run's power by one, up to 12.
    void UplevelGun();
    void TakePowerBullet();
    // Puts up the shield when boost 3 was bought, and uses the boost up.
    void StartIngame();
    // What an enemy hit on the craft does here: the shield takes it (true), or else the
    // power-bullet mode is made to end on the next frame (false) and the caller goes on
    // to the run state's Defeat.
    bool AbsorbHit();
    // Puts the shield up for `seconds` of play, taking every hit meanwhile (a craft brought
    // back among enemies is not lost at once). It goes down afterwards unless it was up
    // before.
    void Protect(float seconds);

    // The drag, from a press on the body or on the grab area: the touch that grabs the craft
    // moves it until that touch lifts.
    void Grab(const Pointer& pointer);
    void Drag(const Pointer& pointer);
    void LetGo(const Pointer& pointer);
    // The touch that holds the craft, if any.
    bool held() const { return drag_.held(); }

    void awake() override;
    void on_enable() override;
    void start() override;
    void update() override;
    void on_disable() override;
    void on_destroy() override;
    void on_pointer_down(const Pointer& pointer) override { Grab(pointer); }
    void on_drag(const Pointer& pointer) override { Drag(pointer); }
    void on_pointer_up(const Pointer& pointer) override { LetGo(pointer); }

    static void reflect(TypeBuilder<Player>& t);

private:
    void end_power_bullet();
    bool shield_before_grace_ = false;
    DragOwner drag_;
};

class MovePlayer : public Component {
public:
    Ref<GameManagerBehavior> gameManager;

    void awake() override;
    void on_disable() override { drag_.clear(); }
    void on_pointer_down(const Pointer& pointer) override;
    void on_drag(const Pointer& pointer) override;
    void on_pointer_up(const Pointer& pointer) override;

    static void reflect(TypeBuilder<MovePlayer>& t);

private:
    DragOwner drag_;
};

}  // namespace hs

// Reaching components of other areas of the game through the field registry, by their
// type name, for collaborators that live in areas built after the run core (the host
// bridge). Whatever is missing is skipped.
#pragma once

#include <string_view>

#include "platform/engine.h"
#include "platform/registry.h"

namespace hs {

class Peer {
public:
    Peer() = default;
    explicit Peer(Component* c) : c_(c) {}
    explicit operator bool() const { return c_ && c_->object().active(); }
    Component* get() const { return c_; }

    json get(std::string_view field) const { return get_member(*c_, field); }
    int get_int(std::string_view field) const;
    void set(std::string_view field, const json& value) const;
    // Runs an operation when the type has it; returns false when it has not.
    bool call(std::string_view op, const json& args = json::array()) const;

private:
    Component* c_ = nullptr;
};

// The component of the named type on obj, or an empty peer.
Peer peer_on(SceneObject* obj, std::string_view type_name);
// The component of the named type on obj or the nearest of its descendants.
Peer peer_in_children(SceneObject* obj, std::string_view type_name);
// The first component of the named type on any active object.
Peer peer_anywhere(Engine& engine, std::string_view type_name);

// The enemy fire on the chicken house, or nullptr.
class RandomBulletEnemy;
RandomBulletEnemy* enemy_fire(Engine& engine);
// Reports a control's name to the host application through the bridge (made on first use).
void report_click(Engine& engine, std::string_view control, bool open);

}  // namespace hs

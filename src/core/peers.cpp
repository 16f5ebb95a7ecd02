/*
 * Finds components by registered type name and reads, writes or calls them through the registry,
 * so callers need no header of the target type. The lookups return an empty Peer when nothing
 * matches, and callers test it before get or set, which dereference the component unchecked.
 */
#include "core/peers.h"

#include "enemies/enemy_fire.h"
#include "platform/log.h"
#include "services/send_msg_android_util.h"

namespace hs {

int Peer::get_int(std::string_view field) const {
    json v = get(field);
    // A fractional number is truncated, so 2.7 gives 2; text, null or a boolean gives 0.
    return v.is_number() ? v.get<int>() : 0;
}

void Peer::set(std::string_view field, const json& value) const {
    ReadContext ctx{c_->engine()};
    set_member(*c_, field, value, ctx);
}

bool Peer::call(std::string_view op, const json& args) const {
    if (!c_ || !c_->type()->operation(op)) return false;
    ReadContext ctx{c_->engine()};
    call_operation(*c_, op, args, ctx);
    return true;
}

Peer peer_on(SceneObject* obj, std::string_view type_name) {
    if (!obj) return {};
    for (auto& c : obj->components())
        if (c->type()->name == type_name) return Peer(c.get());
    return {};
}

Peer peer_in_children(SceneObject* obj, std::string_view type_name) {
    if (!obj) return {};
    // The test also needs an active object, so a match on an inactive one is passed over and the
    // search goes on, depth first.
    if (Peer p = peer_on(obj, type_name)) return p;
    for (auto* ch : obj->children())
        if (Peer p = peer_in_children(ch, type_name)) return p;
    return {};
}

Peer peer_anywhere(Engine& engine, std::string_view type_name) {
    Peer found;
    engine.for_each_live([&](SceneObject& o) {
        if (!found && o.active()) found = peer_on(&o, type_name);
    });
    return found;
}

RandomBulletEnemy* enemy_fire(Engine& engine) {
    SceneObject* house = engine.find("ChickenHouse");
    return house ? house->get<RandomBulletEnemy>() : nullptr;
}

void report_click(Engine& engine, std::string_view control, bool open) {
    SendMsgAndroidUtil::get(engine).ClickOpenUIBtn(std::string(control), open);
}

}  // namespace hs

#include "core/peers.h"

#include "platform/engine.h"
#include "platform/registry.h"

namespace hs {

void report_click(Engine& engine, std::string_view control, bool open) {
    Component* bridge = nullptr;
    engine.for_each_live([&](SceneObject& o) {
        if (bridge || !o.active()) return;
        for (auto& c : o.components())
            if (c->type()->name == "SendMsgAndroidUtil") bridge = c.get();
    });
    if (!bridge || !bridge->type()->operation("ClickOpenUIBtn")) return;
    ReadContext ctx{engine};
    call_operation(*bridge, "ClickOpenUIBtn", json::array({control, open}), ctx);
}

}  // namespace hs

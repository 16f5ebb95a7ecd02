/*
 * Hands a screen's banner strip to its scroll view when no banners are shown.
 */
#include "screens/banner_space.h"

#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace hs {

void BannerSpace::reflect(TypeBuilder<BannerSpace>& t) {
    t.field("view", &BannerSpace::view);
    t.field("height", &BannerSpace::height);
}

void BannerSpace::awake() {
    const auto& ads = engine().services().adverts;
    SceneObject* o = view.get();
    ScrollView* scroll = o ? o->get<ScrollView>() : nullptr;
    if ((ads && ads->shows_banners()) || !scroll || height <= 0) return;
    scroll->viewportSize.y += height;
    if (auto* rect = o->get<UIRect>()) rect->size.y += height;
    // With a centred pivot, growing by 100 moves each edge out by 50; moving down 50 puts the top
    // edge back.
    Vec3 at = o->local_position();
    o->set_local_position({at.x, at.y - height / 2, at.z});
    scroll->set_verticalNormalizedPosition(scroll->verticalNormalizedPosition());  // laid out again
}

}  // namespace hs

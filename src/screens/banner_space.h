// BannerSpace: the room a screen keeps free along its bottom for a banner advert. Where the
// adverts show no banner (no banner service: the desktop, the browser), the screen keeps no such
// room: the scroll view named by `view` grows down over it, its top edge staying where it is.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

class BannerSpace : public Component {
public:
    ObjectRef view;     // a scroll view whose bottom edge sits `height` above the screen's
    float height = 0;   // canvas units kept for the banner

    void awake() override;

    static void reflect(TypeBuilder<BannerSpace>& t);
};

}  // namespace hs

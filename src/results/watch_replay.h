// WatchReplay: the 回放 button. On the victory and defeat panels it plays the run just ended;
// on the shop panel (bestOfLevel) the best run kept of the level picked. It shows only while
// there is such a run and a replay service to play it.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"

namespace hs {

class WatchReplay : public Component {
public:
    bool bestOfLevel = false;

    void on_enable() override;
    void update() override;
    void OnClick_WatchReplay();

    static void reflect(TypeBuilder<WatchReplay>& t);

private:
    bool available() const;
    void show_if_available();
};

}  // namespace hs

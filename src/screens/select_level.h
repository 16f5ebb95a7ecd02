// The level map. SelectLevel: the 32 level buttons on their path, unlocked in order from
// "TotalLevelDone", the marker and SaveZone on the chosen level, the pre-level shop it
// opens, and the map's coin buttons. ScrollMain: the path's first scroll position.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class BeforePlay;

class SelectLevel : public Component {
public:
    Ref<BeforePlay> beforePlay;  // the shop of this map; its coins are refreshed after an advert
    Ref<Button> btn_Exit;
    std::vector<Ref<Button>> btn_Level;  // index i: scene "Level" + (i + 1); first child: face mark
    std::vector<ObjectRef> ConnectLV;    // j joins buttons j and j + 1
    ObjectRef panelStart;                // the pre-level shop
    ObjectRef ImageCheck;                // the marker; a text among its children shows the level
    ObjectRef SaveZone;                  // moved onto the chosen button
    ObjectRef EscapeGO;                  // the map's back navigation, hidden while the shop is open
    Ref<Text> text_Gold;                 // the coin balance shown on the map
    ObjectRef panel_BonusGOLD;           // the 免费金币 panel the "+" opens; it asks before an advert
    int level = 0;
    int lastIndex = 0;

    void OnClickExit();
    void OnclickButtonLevel(int index);
    void OnClick_BonusGOLD();       // opens the 免费金币 panel
    void OnClick_CloseBonusGOLD();  // closes it, back to the map
    void AddADCoin();               // a rewarded advert for 2000 coins (the panel's 看广告)
    void AddCoin();    // asks the host for its coin offer

    void awake() override;
    void on_enable() override;
    void on_disable() override;  // the banner belongs to the map: it goes when the map goes
    void update() override;

    static void reflect(TypeBuilder<SelectLevel>& t);

    void show_gold();

private:
    SceneObject* face_mark(int index) const;
    void mark(int index);
    Ref<Text> marker_text_;
    bool shop_open_ = false;
};

class ScrollMain : public Component {
public:
    Ref<ScrollView> scroll;
    bool LerpV = true;  // until the first scroll position is applied

    void awake() override;
    void update() override;

    static void reflect(TypeBuilder<ScrollMain>& t);
};

}  // namespace hs

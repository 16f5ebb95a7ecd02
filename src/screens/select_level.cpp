#include "screens/select_level.h"

#include <string>

#include "audio/music_manager.h"
#include "keys/keys.h"
#include "platform/engine.h"
#include "platform/focus.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "screens/before_play.h"
#include "services/gold.h"
#include "services/send_msg_android_util.h"
#include "ui/click_cue.h"
#include "ui/hand_off.h"

namespace hs {

namespace {
constexpr int kLastLevelIndex = 31;
constexpr float kScrollPerLevel = 0.03125f;  // one thirty-second of the path per level won
constexpr int kScrollFrom = 2;               // the path keeps the scene's position up to here
constexpr int kAdvertCoins = 2000;
}  // namespace

void SelectLevel::reflect(TypeBuilder<SelectLevel>& t) {
    t.field("beforePlay", &SelectLevel::beforePlay);
    t.field("btn_Exit", &SelectLevel::btn_Exit);
    t.field("btn_Level", &SelectLevel::btn_Level);
    t.field("ConnectLV", &SelectLevel::ConnectLV);
    t.field("panelStart", &SelectLevel::panelStart);
    t.field("ImageCheck", &SelectLevel::ImageCheck);
    t.field("SaveZone", &SelectLevel::SaveZone);
    t.field("EscapeGO", &SelectLevel::EscapeGO);
    t.field("text_Gold", &SelectLevel::text_Gold);
    t.field("panel_BonusGOLD", &SelectLevel::panel_BonusGOLD);
    t.field("level", &SelectLevel::level);
    t.field("lastIndex", &SelectLevel::lastIndex);
    t.operation("OnClickExit", &SelectLevel::OnClickExit);
    t.operation("OnclickButtonLevel", &SelectLevel::OnclickButtonLevel);
    t.operation("OnClick_BonusGOLD", &SelectLevel::OnClick_BonusGOLD);
    t.operation("OnClick_CloseBonusGOLD", &SelectLevel::OnClick_CloseBonusGOLD);
    t.operation("AddADCoin", &SelectLevel::AddADCoin);
    t.operation("AddCoin", &SelectLevel::AddCoin);
}

void SelectLevel::awake() {
    if (SceneObject* marker = ImageCheck.get()) marker_text_ = Ref<Text>(marker->get_in_children<Text>(true));
    Ref<SelectLevel> self(this);
    if (btn_Exit) btn_Exit->add_listener([self] { if (self) self->OnClickExit(); });
    for (std::size_t i = 0; i < btn_Level.size(); ++i)
        if (btn_Level[i])
            btn_Level[i]->add_listener([self, i] { if (self) self->OnclickButtonLevel(static_cast<int>(i)); });
}

SceneObject* SelectLevel::face_mark(int index) const {
    if (index < 0 || index >= static_cast<int>(btn_Level.size()) || !btn_Level[index]) return nullptr;
    const auto& kids = btn_Level[index]->object().children();
    return kids.empty() ? nullptr : kids.front();
}

// The marker's number and SaveZone follow the chosen button.
void SelectLevel::mark(int index) {
    if (marker_text_) marker_text_->set_text(std::to_string(index + 1));
    SceneObject* zone = SaveZone.get();
    if (!zone || index < 0 || index >= static_cast<int>(btn_Level.size()) || !btn_Level[index]) return;
    Vec3 at = btn_Level[index]->object().position();
    zone->set_position({at.x, at.y, 0});
}

void SelectLevel::show_gold() {
    if (text_Gold) text_Gold->set_text(std::to_string(keys::read(engine().prefs(), keys::GOLD)));
}

void SelectLevel::on_enable() {
    Engine& e = engine();
    if (e.services().adverts) e.services().adverts->show_banner();
    if (MusicManager::Music) MusicManager::Music->Music_MapLevel();
    const int done = keys::read(e.prefs(), keys::TotalLevelDone);
    lastIndex = done > kLastLevelIndex ? kLastLevelIndex : done;
    // A scene with fewer buttons than levels stops at its last button.
    if (lastIndex >= static_cast<int>(btn_Level.size())) lastIndex = static_cast<int>(btn_Level.size()) - 1;
    if (lastIndex < 0) lastIndex = 0;
    for (int j = 0; j <= lastIndex && j < static_cast<int>(btn_Level.size()); ++j) {
        if (btn_Level[j]) btn_Level[j]->interactable = true;
        if (j >= 1 && j - 1 < static_cast<int>(ConnectLV.size()))
            if (SceneObject* seg = ConnectLV[j - 1].get()) seg->show();
        if (j < lastIndex)
            if (SceneObject* face = face_mark(j)) face->show();
    }
    mark(lastIndex);
    // Keys and pads start on the level to play next.
    if (lastIndex < static_cast<int>(btn_Level.size()) && btn_Level[lastIndex]) {
        SceneObject& next = btn_Level[lastIndex]->object();
        if (!next.get<DefaultFocus>()) next.add<DefaultFocus>();
    }
    show_gold();
}

// The shop may have changed the balance (its own advert): the map shows it again once the
// shop closes.
// Left up, the banner would cover the bottom of a level, where the craft flies.
void SelectLevel::on_disable() {
    if (auto& ads = engine().services().adverts) ads->hide_banner();
}

void SelectLevel::update() {
    SceneObject* shop = panelStart.get();
    const bool open = shop && shop->active();
    if (shop_open_ && !open) show_gold();
    shop_open_ = open;
}

void SelectLevel::OnclickButtonLevel(int index) {
    if (index < 0 || index >= static_cast<int>(btn_Level.size())) return;
    SendMsgAndroidUtil::get(engine()).ClickOpenUIBtn("OnclickButtonLevel", true);
    if (SceneObject* face = face_mark(lastIndex)) face->show();
    if (SceneObject* face = face_mark(index)) face->hide();
    lastIndex = index;
    mark(index);
    click_cue();
    keys::write(engine().prefs(), keys::Level, index);
    // A level chosen here is a campaign run; an endless run played before left "EndLess" at 1,
    // and the shop would name the endless mode instead of the level.
    keys::write(engine().prefs(), keys::EndLess, 0);
    if (SceneObject* shop = panelStart.get()) shop->show();
    if (SceneObject* back = EscapeGO.get()) back->hide();
}

void SelectLevel::OnClickExit() {
    SendMsgAndroidUtil::get(engine()).ClickOpenUIBtn("OnClickExit", true);
    click_cue();
    hand_off(engine(), "Main");
}

// The "+" asks first, as the shop's does: the panel says what the advert pays. While it is up
// the map's own back navigation waits, so the back key closes the panel.
void SelectLevel::OnClick_BonusGOLD() {
    click_cue();
    set_shown(panel_BonusGOLD, true);
    set_shown(EscapeGO, false);
}

void SelectLevel::OnClick_CloseBonusGOLD() {
    click_cue();
    set_shown(panel_BonusGOLD, false);
    set_shown(EscapeGO, true);
}

// 2000 coins for a watched advert; the map and its shop show the new balance when still open,
// and the panel that asked goes.
void SelectLevel::AddADCoin() {
    SendMsgAndroidUtil::get(engine()).ClickWatchAdBtn(
        "BackAddCoinBg", RewardAction::on(this, [](Engine& e, SelectLevel* map) {
            add_gold(e, kAdvertCoins);
            if (!map) return;
            map->show_gold();
            if (map->beforePlay) map->beforePlay->refresh();
            if (SceneObject* panel = map->panel_BonusGOLD.get(); panel && panel->active()) {
                panel->hide();
                set_shown(map->EscapeGO, true);
            }
        }));
}

void SelectLevel::AddCoin() { SendMsgAndroidUtil::get(engine()).ClickOpenUIBtn("BackAddCoinBg", true); }

void ScrollMain::reflect(TypeBuilder<ScrollMain>& t) {
    t.field("scroll", &ScrollMain::scroll);
    t.field("LerpV", &ScrollMain::LerpV);
}

void ScrollMain::awake() {
    scroll = Ref<ScrollView>(object().get<ScrollView>());
    if (scroll) scroll->set_inertia(false);
    if (Analytics* a = engine().services().analytics.get()) a->screen_view("Level Map");
}

void ScrollMain::update() {
    if (!LerpV) return;
    const int done = keys::read(engine().prefs(), keys::TotalLevelDone);
    if (scroll && done > kScrollFrom) scroll->set_verticalNormalizedPosition(static_cast<float>(done) * kScrollPerLevel);
    LerpV = false;
    if (scroll) scroll->set_inertia(true);
}

}  // namespace hs

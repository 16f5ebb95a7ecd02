// PlayScenes: the controls over a level in play: pause, the rocket button with its stock
// (and the one-second notice when none is left), the in-level shop and coin advert buttons.
// UpLevel and ChangeStype are test handlers that no shipped button runs.
// PauseInGame: the pause panel: resume, home, quit and the shop, and the coin balance, so the
// coin advert's reward shows where it was asked for. Pausing is the game-time scale alone:
// 0 freezes the level, 1 runs it; nothing else is torn down.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class BeforePlay;
class GameManagerBehavior;

class PlayScenes : public Component {
public:
    static constexpr float kNoticeSeconds = 1;

    ObjectRef WDD;
    Ref<BeforePlay> beforePlay;
    Ref<Button> btn_Pause, btn_Rocket, btn_shopping, btn_ExitShopping;
    ObjectRef Player_Ingame, panel_Pause, panel_shopping;
    TemplateRef prefab_Rocket;
    Ref<GameManagerBehavior> gameManager;

    void PauseGame();
    void Shopping();
    void Onclick_Rocket();
    void CloseWDD();
    void AddADCoin();
    void UpLevel();
    void ChangeStype();

    void awake() override;

    static void reflect(TypeBuilder<PlayScenes>& t);

private:
    Task HideNoticeLater();
    // The coin displays after an advert's reward: the shop's balance and the pause panel's.
    void refresh_coins();
};

class PauseInGame : public Component {
public:
    Ref<Button> btn_Resume, btn_Home, btn_Quit, btn_Shopping;
    ObjectRef panel_Pause, panel_Shopping;
    Ref<Text> text_Gold;  // the coin balance; may be absent

    void OnClick_Resume();
    void OnClick_Home();
    void OnClick_Quit();
    void OnClick_Shopping();
    // Shows "GOLD" on the balance label.
    void show_gold();

    void awake() override;
    void on_enable() override { show_gold(); }

    static void reflect(TypeBuilder<PauseInGame>& t);
};

}  // namespace hs

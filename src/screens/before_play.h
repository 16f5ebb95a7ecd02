// BeforePlay: the shop panel shown before a level and at some points inside one. It names
// the level, keeps a running coin balance, sells three one-run boosts (recorded in
// "BoughtItem1".."3", applied by the level when play starts) and leads on: start, back,
// continue after a defeat, or back into play from the pause panel. Which handlers the
// start, back and continue buttons run is set in the scene, one panel per flow. Coins
// reach "GOLD" only through start or continue; every back leaves "GOLD" as it was.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class BeforePlay : public Component {
public:
    // One boost: its button, key and price. A balance equal to the price is refused.
    struct Boost {
        int index;
        int price;
    };
    static constexpr Boost kBoosts[] = {{1, 3000}, {2, 2000}, {3, 8000}};
    static constexpr int kAdvertCoins = 2000;
    // How long the not-enough-coins notice stays up, in real seconds (the shop may be open
    // over a paused level).
    static constexpr double kNoGoldSeconds = 1;
    static constexpr Color kPriceColor{1, 0.86f, 0.3f, 1};
    static constexpr Color kPriceTooHighColor{1, 0.32f, 0.28f, 1};

    Ref<Button> btn_Start, btn_Back, btn_Bullet, btn_Power, btn_Heath, btn_BonusGOLD, btn_Continue;
    ObjectRef panel_BeforePlay, EscapeGOMain, btn_BackInMain, panel_BonusGOLD, panel_UIBeforePlay,
        panel_Pause;
    Ref<Text> text_Gold, text_Level;
    // The boosts' price labels, drawn red while the balance does not exceed the price, and
    // the notice a press refused for coins shows; all may be absent.
    Ref<Text> text_PriceBullet, text_PricePower, text_PriceHeath;
    ObjectRef notice_NoGold;
    std::string sceneName;  // declared for the scene; the shop reads neither this nor `async`
    std::string async;
    int count = 0;
    int gold = 0;

    void OnClick_Bough(int index);
    void OnClick_BonusGOLD();
    // Closes the bonus-coin panel again, back to the shop's own content.
    void OnClick_CloseBonusGOLD();
    // A rewarded advert for kAdvertCoins; paid even when the panel is gone by then.
    void AddADCoin();
    void refresh();

    void OnClick_StartBeforePlay();
    void OnClick_BackBeforePlay();
    void OnClick_StartInGame();
    void OnClick_BackInGame();
    void OnClick_Continue();
    void OnClick_ContinueShoppingPause();
    void OnClick_BackShoppingPause();

    void awake() override;
    void on_enable() override;

    static void reflect(TypeBuilder<BeforePlay>& t);

    // Continues the lost run the defeat screen shows, if it shows one. The result screens lie
    // above these panels, so they set this once, with the registration of the game's types.
    static inline void (*continue_lost_run)() = nullptr;

private:
    Button* boost_button(int index) const;
    void set_bought_look(Button* btn, bool bought);
    void reset_boost_looks();
    void show_gold();
    void show_no_gold();
    void commit_gold();
    Task HideNoGoldLater();
    std::string level_scene() const;

    ObjectRef house_;  // the chicken house whose fire applies the boosts
};

}  // namespace hs

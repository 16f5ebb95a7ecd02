// Defeat: the screen of a lost run. Shown, it settles the run (a campaign level only shows
// its best result; the endless mode pays a few coins, keeps its two records and clears the
// snapshot but not its continue flag), then counts score and time up on its labels frame
// by frame and reveals Replay and Back. It also offers the continue: once per run, for a
// rewarded advert, the craft comes back through the shop's Continue button.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class GameManagerBehavior;

class Defeat : public Component {
public:
    // The rewarded advert that pays for a continue.
    static constexpr const char* kContinueAdvert = "TakeHeath";
    // Seconds the craft's shield takes every hit after a continue.
    static constexpr float kContinueGrace = 2.5f;

    // The screen shown most recently; the shop's Continue reaches ContinueGame through it.
    static inline thread_local Defeat* instance = nullptr;

    Ref<Text> text_Score, text_Time, text_Bonus, text_Total, text_HighScore, text_wave, text_HighScoreEL;
    // The coins an endless run was paid ("+60"); may be absent.
    Ref<Text> text_GOLD;
    Ref<Button> btn_Replay, btn_TakeHeath, btn_Back;
    ObjectRef panel_Defeat, panel_BeforePlay, Player_Ingame;
    // What only one mode shows (captions, Back's map or home face); the endless rows
    // text_wave and text_HighScoreEL are shown by mode as well.
    std::vector<ObjectRef> endlessOnly, campaignOnly;
    // A campaign result has a row fewer than an endless one: its box is campaignSpare units
    // shorter, the rows above sit half that lower and the buttons below half that higher, so
    // no blank band is left where the endless row would be.
    Ref<UIRect> box;
    std::vector<ObjectRef> campaignLowered, campaignRaised;
    float campaignSpare = 0;
    Ref<GameManagerBehavior> gameManager;
    bool TextTime = true;
    int countTakeHeath = 0;
    int countUnHideBtn = 0;
    int GOLDbonus = 0;

    void UnHideBtn();
    void OnClick_Replay();
    void OnClick_Back();
    void OnClick_TakeHeath();
    void TakeHealthFinish();
    void ContinueGame();
    // Whether the revealed buttons include the continue.
    bool continue_offered() const;

    void awake() override;
    void on_enable() override;
    void start() override;
    void update() override;
    void on_destroy() override;

    static void reflect(TypeBuilder<Defeat>& t);

private:
    bool endless() const;
    void lay_out();

    struct Placed {
        ObjectRef object;
        Vec3 at;      // where the data puts it (the endless layout)
        float shift;  // -1 lowered, +1 raised
    };
    std::vector<Placed> placed_;  // filled on the first showing
    float box_height_ = 0;
    bool laid_ = false;
    int paid_ = 0;  // coins this screen paid the run so far (a continued run is not paid twice)
};

}  // namespace hs

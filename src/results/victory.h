// Victory: the screen of a won level. Shown, it settles the result once (time bonus and
// total, records, "TotalLevelDone", the coin reward, an interstitial, the victory effect),
// so leaving during the count loses nothing. Then it counts score, time, bonus, total and
// coins up on its labels frame by frame and reveals Replay, Next and Back once.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class GameManagerBehavior;

class Victory : public Component {
public:
    Ref<Text> text_Score, text_Time, text_Bonus, text_Total, text_HighScore, text_GOLD;
    Ref<Button> btn_Replay, btn_Next, btn_Back;
    ObjectRef panel_Victory, panel_BeforePlay;
    // The "new record" mark, shown with the buttons when the total beat the best it is compared
    // with (the level's, or the endless best score); may be absent.
    ObjectRef NewRecord;
    // What only one mode shows: the best row's caption names the level's previous best score,
    // or in the endless mode the best wave.
    std::vector<ObjectRef> endlessOnly, campaignOnly;
    TemplateRef particle;
    Ref<GameManagerBehavior> gameManager;
    bool TextTime = true;
    int bonusScore = 0;
    int totalScore = 0;
    int GOLDbonus = 0;
    int countUnhideBtn = 0;

    // The coins a won run pays: 15 per level number, 30 per whole 5000 points.
    static int coin_reward(int level, int score) { return 15 * level + 30 * (score / 5000); }

    void UnHideBtn();
    void OnClick_Replay();
    void OnClick_Next();
    void OnClick_Back();

    void awake() override;
    void on_enable() override;
    void start() override;
    void update() override;

    static void reflect(TypeBuilder<Victory>& t);

private:
    void leave_to_map(const char* control);

    bool new_record_ = false;
};

}  // namespace hs

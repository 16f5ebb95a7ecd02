// The main menu. Main: start, the endless mode and its lock, the settings panel (its switch
// rows are PrefSwitch components; Main turns the sound and music channels with theirs), the
// exit confirmation and the rate button.
// BeforeEndLess: the prompt that resumes a saved endless run or starts it afresh.
// UnhideChickenMain: brings the menu's decorative chickens in one by one.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace hs {

class Main : public Component {
public:
    Ref<Button> btn_Exit;
    Ref<Button> btn_SoundOn, btn_SoundOff;  // faces of the sound row; the on face lies over the off face
    Ref<Button> btn_MusicOn, btn_MusicOff;
    Ref<Button> btn_Start;
    Ref<Button> btn_LeaderBoard;  // bound in the scene
    Ref<Button> btn_Freecoins;    // bound in the scene
    Ref<Button> btn_Rate;
    Ref<Button> btn_StartEndLess;  // its first child is the lock mark
    Ref<Button> btn_Setting;
    Ref<Button> btn_VibrateOn, btn_VibrateOff;
    Ref<Button> btn_ExitSetting;
    ObjectRef panel_Exit;
    ObjectRef panel_BeforeEndLess;
    ObjectRef panel_Setting;
    ObjectRef gameobjectMain;  // hidden while the settings panel shows

    void OnClick_Exit();
    void OnClick_Setting();
    void OnClick_ExitSetting();
    void OnClick_SoundOn();
    void OnClick_SoundOff();
    void OnClick_MusicOn();
    void OnClick_MusicOff();
    void OnClick_VibrateOn();
    void OnClick_VibrateOff();
    void OnClick_Start();
    void OnClick_Rate();
    void OnClick_StartEndLess();
    void OnClick_LeaderBoard();
    void OnClick_FreeCoins();

    void awake() override;
    void on_enable() override;

    static void reflect(TypeBuilder<Main>& t);

    // The first child of btn_StartEndLess, or nullptr.
    SceneObject* lock_mark() const;
};

class BeforeEndLess : public Component {
public:
    Ref<Button> btn_Yes;  // resume the saved run
    Ref<Button> btn_No;   // discard it and start afresh
    ObjectRef GameObjectMain;
    Ref<Text> text_Saved;  // what the saved run reached ("第 4 波 · 分数 4200"); may be absent

    void OnClick_Yes();
    void OnClick_No();
    void OnClick_Close();  // neither: the prompt closes and the saved run stays

    void awake() override;
    void on_enable() override;

    static void reflect(TypeBuilder<BeforeEndLess>& t);
};

class UnhideChickenMain : public Component {
public:
    std::vector<ObjectRef> chicken;  // hidden in the scene, shown in this order

    void awake() override;

    static void reflect(TypeBuilder<UnhideChickenMain>& t);

private:
    Task Wait(std::size_t index);
};

}  // namespace hs

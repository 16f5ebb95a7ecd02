// The field table of GameManagerBehavior, read by the registry of every component type. Its
// `player` field names the craft's component; include this where that type is complete.
#pragma once

#include "run/game_manager_behavior.h"

namespace hs {

template <class Builder>
void GameManagerBehavior::reflect(Builder& t) {
    t.order(-100);  // its activation writes "EndLess", which others read on creation
    t.field("player", &GameManagerBehavior::player);
    // The scene's level: 0 in the menu, a campaign level, or the endless level. Coins and records
    // are counted from it, so nothing else is let in.
    t.field(
        "scenesValue", &GameManagerBehavior::scenesValue,
        [](int v) {
            return v == 0 || v == GameManagerBehavior::kEndlessScene ||
                   (v >= 1 && v <= GameManagerBehavior::kCampaignLevels);
        },
        "0 (the menu), a campaign level 1 to 32 or 40 (endless)");
    t.field("healthPlayerEndless", &GameManagerBehavior::healthPlayerEndless);
    t.field("count_bonusRocket", &GameManagerBehavior::count_bonusRocket);
    t.field("count_bonusheart", &GameManagerBehavior::count_bonusheart);
    t.field("onesecond", &GameManagerBehavior::onesecond);
    t.field("waveLabel", &GameManagerBehavior::waveLabel);
    t.field("waveMax", &GameManagerBehavior::waveMax);
    t.field("finalwave", &GameManagerBehavior::finalwave);
    t.field("Level_Infor", &GameManagerBehavior::Level_Infor);
    t.field("timeText", &GameManagerBehavior::timeText);
    t.field("powerText", &GameManagerBehavior::powerText);
    t.field("currentWaveEndLess", &GameManagerBehavior::currentWaveEndLess);
    t.field("currentWaveEndLessInscenes", &GameManagerBehavior::currentWaveEndLessInscenes);
    t.field("text_rocket", &GameManagerBehavior::text_rocket);
    t.field("text_heart", &GameManagerBehavior::text_heart);
    t.field("gameOver", &GameManagerBehavior::gameOver);
    t.field("death", &GameManagerBehavior::death);
    t.field("panel_Defeat", &GameManagerBehavior::panel_Defeat);
    t.field("panel_Victory", &GameManagerBehavior::panel_Victory);
    t.field("heartEndLess1", &GameManagerBehavior::heartEndLess1);
    t.field("heartEndLess2", &GameManagerBehavior::heartEndLess2);
    t.field("icon_rocket", &GameManagerBehavior::icon_rocket);
    t.field("btn_rocket", &GameManagerBehavior::btn_rocket);
    t.field("scoreIngame", &GameManagerBehavior::scoreIngame);
    t.field("healthLabel", &GameManagerBehavior::healthLabel);
    t.field("score", &GameManagerBehavior::score);
    t.field("wave", &GameManagerBehavior::wave);
    t.field("maxwave", &GameManagerBehavior::maxwave);
    t.field("health", &GameManagerBehavior::health);
    t.field("time", &GameManagerBehavior::time);
    t.field("power", &GameManagerBehavior::power);
    t.property("Score", &GameManagerBehavior::Score, &GameManagerBehavior::set_Score);
    t.property("Wave", &GameManagerBehavior::Wave, &GameManagerBehavior::set_Wave);
    t.property("MaxWave", &GameManagerBehavior::MaxWave, &GameManagerBehavior::set_MaxWave);
    t.property("TIME", &GameManagerBehavior::TIME, &GameManagerBehavior::set_TIME);
    t.property("Power", &GameManagerBehavior::Power, &GameManagerBehavior::set_Power);
    t.property("Health", &GameManagerBehavior::Health, &GameManagerBehavior::set_Health);
    t.operation("Defeat", &GameManagerBehavior::Defeat);
    t.operation("Victory", &GameManagerBehavior::Victory);
}

}  // namespace hs

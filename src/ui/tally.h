// What the victory and defeat screens share: counting labels that hold decimal integers
// (the count lives in the label's text, read back and rewritten every frame), the step of
// a count, the first stages of their count-up, and the cues and channels they skip when the
// sound or music manager is absent.
#pragma once

#include <string_view>

#include "platform/handle.h"
#include "platform/ui.h"

namespace hs {

class Engine;

namespace tally {

// The integer a label shows; 0 for a missing label or a text that is not an integer.
int read(const Ref<Text>& label);
void write(const Ref<Text>& label, int value);
void show(const Ref<Text>& label);

// One step of a count toward a total: total div parts, at least 1 for a positive total.
constexpr int step(int total, int parts) {
    int s = total / parts;
    return s == 0 && total > 0 ? 1 : s;
}

// The count-up's first stages, one step a frame: the score label climbs to `score` in 50
// steps; then, while `time_counts`, the score is set whole and the time label shows and climbs
// to `time` in about 50. `shown_score` and `shown_time` are what the labels show now. True
// when this frame's step went there; false once both are done, for the screen's own stages.
bool count_score_then_time(const Ref<Text>& score_label, const Ref<Text>& time_label, int score, int time,
                           int shown_score, int shown_time, bool time_counts);

void start_counting_sound();  // the counting sound on the gun channel
void stop_counting_sound();   // stops the gun channel
void stop_channels();         // the gun and game channels
void stop_music();
void level_music();
void interstitial(Engine& engine);

}  // namespace tally
}  // namespace hs

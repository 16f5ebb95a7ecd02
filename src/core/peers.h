// The host bridge as the run state reaches it until the bridge exists in the game: by its
// registered type name, skipped when it is absent.
#pragma once

#include <string_view>

namespace hs {

class Engine;

// Reports a control's name to the host application (skipped when the bridge is absent).
void report_click(Engine& engine, std::string_view control, bool open);

}  // namespace hs

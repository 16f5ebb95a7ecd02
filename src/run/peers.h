// The one call the run state makes to the host bridge (services/send_msg_android_util.h).
#pragma once

#include <string_view>

namespace hs {

class Engine;

// Reports a control's name to the host application through the bridge (made on first use).
void report_click(Engine& engine, std::string_view control, bool open);

}  // namespace hs

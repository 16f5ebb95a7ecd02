/*
 * Passes a control's name and open flag on to SendMsgAndroidUtil as a click.
 */
#include "run/peers.h"

#include <string>

#include "services/send_msg_android_util.h"

namespace hs {

void report_click(Engine& engine, std::string_view control, bool open) {
    SendMsgAndroidUtil::get(engine).ClickOpenUIBtn(std::string(control), open);
}

}  // namespace hs

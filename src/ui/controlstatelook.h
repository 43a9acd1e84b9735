// How a control panel shows the control state of its motor control on its Send and Update
// buttons (the control panel and each page of the two-motor panel): Run turns Send into "停止"
// and enables Update unless the running mode is looping profile position or velocity (which take
// no updates; the looping impedance mode keeps it, to store the values for its next start); Stop
// turns Send into "开始" and disables Update; Update keeps the running look.
//
// Threads: GUI thread.
#pragma once

class IMotorCtl;
class QPushButton;

namespace controlstatelook {

// Shows ctl's current state (texts translated in context); running becomes true on Run and
// false on Stop, and stays as it was on Update.
void show(const IMotorCtl& ctl, const char* context, QPushButton* send, QPushButton* update,
          bool* running);

}  // namespace controlstatelook

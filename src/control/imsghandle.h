// IMsgHandle: the frame handler the device manager calls with every frame sent or received (the
// current working mode). Runs on the thread that sent or received the frame, with the device
// manager's handler lock held: it must not install handlers itself.
#pragma once

#include "canmsgrecord.h"

class IMsgHandle {
public:
    virtual ~IMsgHandle() = default;
    virtual void handleMsg(const CanMsgRecord& msg) = 0;
};

// SendWalk: the order of the sends of one run over a send list: every pass (cycles of them)
// visits the entries in order and sends each entry sendCount times. The send thread asks for the
// next send, makes it, and asks again to learn whether the run ends right after it.
//
// Threads: not locked; one run's state on the send thread.
#pragma once

#include "senditem.h"

class SendWalk {
public:
    SendWalk(const SendList& list, int32_t cycles);

    // The entry of the next send, or nullptr when the run has made all its sends. Moves past
    // entries whose sends of this pass are made and past finished passes; repeatable.
    const SendItem* next();
    // The send of next()'s entry was made.
    void sent() { ++made_; }

private:
    const SendList list_;
    const int32_t cycles_;
    const bool anySends_;  // no entry with sendCount > 0: no pass can ever send
    int32_t pass_ = 0;
    int entry_ = 0;
    int32_t made_ = 0;
};

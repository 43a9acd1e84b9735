#include "sendwalk.h"

#include <algorithm>

SendWalk::SendWalk(const SendList& list, int32_t cycles)
    : list_(list),
      cycles_(cycles),
      anySends_(std::any_of(list.begin(), list.end(),
                            [](const SendItem& item) { return item.sendCount > 0; })) {}

const SendItem* SendWalk::next() {
    // Without a single sendable entry every pass is empty; ending at once spares walking up to
    // two billion of them.
    if (!anySends_) return nullptr;
    while (pass_ < cycles_) {
        if (entry_ < list_.size()) {
            if (made_ < list_[entry_].sendCount) return &list_[entry_];
            ++entry_;
            made_ = 0;
        } else {
            ++pass_;
            entry_ = 0;
            made_ = 0;
        }
    }
    return nullptr;
}

// Completed bulk reads of one USB device, in the order they completed.
// The transport's thread posts completions; the gs_usb layer (under the API mutex) takes them.
// mutex_ guards done_ and outstanding_. Unbounded in principle, but it never holds more entries
// than reads were submitted (30 per device).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "usbtransport.h"

namespace gsusb {

class ReadCompletionQueue {
public:
    // One more read is in the transport's hands.
    void submitted();
    // A read left the transport's hands; a completion that was not cancelled is queued.
    void finished(const UsbReadCompletion& done, bool cancelled);
    // A submission that the transport refused after submitted() was called.
    void withdrawn();

    UsbWaitResult next(unsigned timeoutMs, UsbReadCompletion* done);

    // Waits until no read is in the transport's hands, then drops the queued completions.
    void waitIdleAndClear();

    int outstanding() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<UsbReadCompletion> done_;
    int outstanding_ = 0;
};

}  // namespace gsusb

// Completed bulk reads of one USB device, in the order they completed.
// The transport's thread posts completions; the gs_usb layer (under the API mutex) takes them; a
// reader waits for one without that mutex (IUsbReadWaiter), so the device hands the queue out as
// a shared pointer and closes it when it goes.
// mutex_ guards done_, outstanding_ and closed_. Unbounded in principle, but it never holds more
// entries than reads were submitted (30 per device).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "usbtransport.h"

namespace gsusb {

class ReadCompletionQueue : public IUsbReadWaiter {
public:
    // One more read is in the transport's hands.
    void submitted();
    // A read left the transport's hands; a completion that was not cancelled is queued.
    void finished(const UsbReadCompletion& done, bool cancelled);
    // A submission that the transport refused after submitted() was called.
    void withdrawn();

    UsbWaitResult next(unsigned timeoutMs, UsbReadCompletion* done);
    bool waitForCompletedRead(unsigned timeoutMs) override;

    // Waits until no read is in the transport's hands, then drops the queued completions.
    void waitIdleAndClear();
    // The device is gone: waiters return at once, now and later.
    void close();

    int outstanding() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<UsbReadCompletion> done_;
    int outstanding_ = 0;
    bool closed_ = false;
};

}  // namespace gsusb

#include "libusbdevice.h"

#include <libusb.h>

#include <algorithm>

namespace gsusb {

namespace {

constexpr unsigned kControlTimeoutMs = 1000;

}  // namespace

LibusbDevice::LibusbDevice(libusb_context* context, libusb_device_handle* handle,
                           UsbInterfaceInfo info)
    : context_(context),
      handle_(handle),
      info_(std::move(info)),
      completions_(std::make_shared<ReadCompletionQueue>()),
      slots_(kMaxReads),
      events_([this] { handleEvents(); }) {}

LibusbDevice::~LibusbDevice() {
    cancelReads();
    completions_->close();
    stop_ = true;
    // The event thread sleeps until libusb has something for it: this is it.
    libusb_interrupt_event_handler(context_);
    libusb_release_interface(handle_, info_.number);
    libusb_close(handle_);
    events_.join();
    for (Slot& slot : slots_) libusb_free_transfer(slot.transfer);
    libusb_exit(context_);
}

bool LibusbDevice::interfaceInfo(UsbInterfaceInfo* info) {
    *info = info_;
    return true;
}

int LibusbDevice::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                  uint16_t index, uint8_t* data, uint16_t length) {
    // The order is libusb's (request type, then request); only the names look alike.
    // NOLINTNEXTLINE(readability-suspicious-call-argument)
    const int result = libusb_control_transfer(handle_, requestType, request, value, index, data,
                                               length, kControlTimeoutMs);
    return result < 0 ? -1 : result;
}

// libusb cancels a transfer that outlives its time-out and returns only once the cancel has
// completed; transferred then holds what moved before it, as it does after any other failure
// (and stays 0 when the transfer could not even be submitted). So the count, not the result,
// says whether the frame went: a transfer that timed out after all its bytes moved did go out.
int LibusbDevice::bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) {
    int transferred = 0;
    libusb_bulk_transfer(handle_, endpoint, const_cast<uint8_t*>(data), length, &transferred,
                         timeoutMs);
    return std::clamp(transferred, 0, length);
}

bool LibusbDevice::submitRead(int slot, uint8_t endpoint, uint8_t* buffer, int length) {
    if (slot < 0 || slot >= kMaxReads) return false;
    Slot& entry = slots_[static_cast<size_t>(slot)];
    if (!entry.transfer) {
        entry.transfer = libusb_alloc_transfer(0);
        if (!entry.transfer) return false;
    }
    entry.owner = this;
    entry.index = slot;
    libusb_fill_bulk_transfer(entry.transfer, handle_, endpoint, buffer, length, &readFinished,
                              &entry, 0);
    completions_->submitted();
    if (libusb_submit_transfer(entry.transfer) != 0) {
        completions_->withdrawn();
        return false;
    }
    return true;
}

UsbWaitResult LibusbDevice::nextCompletedRead(unsigned timeoutMs, UsbReadCompletion* done) {
    return completions_->next(timeoutMs, done);
}

void LibusbDevice::cancelReads() {
    for (Slot& slot : slots_) {
        if (slot.transfer) libusb_cancel_transfer(slot.transfer);
    }
    completions_->waitIdleAndClear();
}

// Runs on the event thread.
void LibusbDevice::readFinished(libusb_transfer* transfer) {
    Slot* slot = static_cast<Slot*>(transfer->user_data);
    const bool cancelled = transfer->status == LIBUSB_TRANSFER_CANCELLED;
    const bool ok = transfer->status == LIBUSB_TRANSFER_COMPLETED;
    slot->owner->completions_->finished({slot->index, ok, ok ? transfer->actual_length : 0},
                                        cancelled);
}

// Blocks in libusb until a transfer completes or the destructor interrupts it.
void LibusbDevice::handleEvents() {
    while (!stop_) libusb_handle_events_completed(context_, nullptr);
}

}  // namespace gsusb

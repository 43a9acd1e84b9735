/*
 * Emulates a single-channel gs_usb CAN adapter between one claiming USB host and a bus port.
 * control() checks each setup packet, applies injected request faults, and forwards valid requests
 * to handleRequest and handleMode, which change the timing, started flag and mode flags;
 * applyChannel then moves the port to the matching rate. bulkOut() turns host frames into port
 * sends, holding transfers in pending_ while the endpoint is busy or late, and tick() releases
 * them in order once due. Frames from the bus reach the host through frameArrived and frameSent. A
 * generation counter in every send tag drops echoes that belong to an earlier session or channel
 * start. mutex_ guards all state; channelMutex_ keeps port start and stop calls in order.
 */
#include "virtualgsusb.h"

#include <algorithm>

#include "simbusprotocol.h"

namespace gsusb_sim {
namespace {

// Packs the session generation into the high 32 bits and the host's echo id into the low 32;
// generation 3 and echo id 7 give 0x0000000300000007. frameSent compares tag >> 32 with
// generation_ and hands the low half back as the echo id.
uint64_t echoTag(uint32_t generation, uint32_t echoId) {
    return (uint64_t{generation} << 32) | echoId;
}

// Any number without a matching enumerator falls out of the switch and counts as unknown, so
// unknown numbers both stall in handleRequest and are refused by the fault setters.
bool isKnownRequest(uint8_t request) {
    switch (static_cast<Request>(request)) {
        case Request::HostFormat:
        case Request::BitTiming:
        case Request::Mode:
        case Request::BitTimingConstants:
        case Request::DeviceConfig:
        case Request::Timestamp:
            return true;
    }
    return false;
}

// Used only by describe, where a zero delay means the fault is off.
std::string msOrOff(uint32_t ms) { return ms == 0 ? std::string("off") : std::to_string(ms); }

// An IN request answers at most the length the host asked for.
std::vector<uint8_t> upTo(std::vector<uint8_t> data, uint16_t length) {
    // Asking for 8 bytes of the 40-byte capability answers its first 8 bytes; a longer length
    // never pads.
    data.resize(std::min<size_t>(data.size(), length));
    return data;
}

}  // namespace

// The port reference must outlive the adapter. The default clock's capability is dereferenced
// unchecked, so it has to exist. timing_ starts empty, so starting before any BitTiming request
// puts the channel on no rate.
VirtualGsUsb::VirtualGsUsb(GsUsbBusPort& port)
    : port_(port), capability_(*capabilityForClock(kDefaultClockHz)) {}

// Unplugged is reported before busy. Raising the generation makes echoes tagged in an earlier
// session fail frameSent's check.
simbus::HelloStatus VirtualGsUsb::claim(sim::UsbHost* host) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unplugged_) {
        return simbus::HelloStatus::Unplugged;
    }
    if (host_ != nullptr) {
        return simbus::HelloStatus::AdapterBusy;
    }
    host_ = host;
    hostStale_ = false;
    ++generation_;
    return simbus::HelloStatus::Ok;
}

// channelMutex_ is taken before mutex_ here, in control and in setUnplugged, always in that order.
// A release from any host but the holder does nothing. Held transfers are dropped without a reply.
// The stored timing is kept, so the next host can start without sending one.
void VirtualGsUsb::release(sim::UsbHost* host) {
    std::lock_guard<std::mutex> channelLock(channelMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (host != host_) {
        return;
    }
    host_ = nullptr;
    hostStale_ = false;
    started_ = false;
    ++generation_;
    pending_.clear();
    applyChannel(lock);
}

// Unplugged wins over InUse and Free.
simbus::GsUsbState VirtualGsUsb::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unplugged_) {
        return simbus::GsUsbState::Unplugged;
    }
    return host_ != nullptr ? simbus::GsUsbState::InUse : simbus::GsUsbState::Free;
}

// With no host claiming the adapter the request gets no reply at all. An unplugged adapter, a host
// left stale by an unplug, or an injected failure leaves reply at its default, which the host
// receives as a stall.
void VirtualGsUsb::control(const simbus::UsbSetup& setup, const std::vector<uint8_t>& outData) {
    std::lock_guard<std::mutex> channelLock(channelMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (host_ == nullptr) {
        return;
    }
    Reply reply;
    // The fault slot is looked up by request number, so an unknown number below kRequestSlots
    // still finds a slot, but its setters refuse to fill it.
    const RequestFault* fault =
        setup.request < kRequestSlots ? &requestFaults_[setup.request] : nullptr;
    if (!unplugged_ && !hostStale_ && !(fault != nullptr && fault->fails)) {
        reply = handleRequest(setup, outData);
    }
    // The short fault only trims replies that succeeded. It cuts both the result and the data, so
    // an OUT request such as HostFormat reports fewer bytes taken while its effect still applies.
    if (reply.result >= 0 && fault != nullptr && fault->shortBytes) {
        reply.result = std::min<int32_t>(reply.result, *fault->shortBytes);
        reply.data.resize(std::min<size_t>(reply.data.size(), *fault->shortBytes));
    }
    // The channel is on the bus at its new rate before the host hears that it started.
    if (reply.channelChanged) {
        applyChannel(lock);
    }
    // applyChannel drops mutex_ while it calls the port, so host_ is read again after it before
    // replying.
    if (host_ != nullptr) {
        host_->controlReply(reply.result, reply.data);
    }
}

// Returns the default failing Reply for a wrong interface, an unknown request, the wrong direction
// or a channel other than 0. Only Mode sets channelChanged.
VirtualGsUsb::Reply VirtualGsUsb::handleRequest(const simbus::UsbSetup& setup,
                                                const std::vector<uint8_t>& out) {
    Reply reply;
    if (setup.index != kInterfaceNumber || !isKnownRequest(setup.request)) {
        return reply;
    }
    const auto request = static_cast<Request>(setup.request);
    // These three answer data to the host, so they must arrive with the IN request type; the
    // others carry data out and need the OUT type.
    const bool deviceToHost = request == Request::BitTimingConstants ||
                              request == Request::DeviceConfig || request == Request::Timestamp;
    if (setup.requestType != (deviceToHost ? kRequestTypeIn : kRequestTypeOut)) {
        return reply;
    }
    // Requests addressed to a channel name it in wValue; the adapter has channel 0 only.
    const bool perChannel = request == Request::BitTiming || request == Request::Mode ||
                            request == Request::BitTimingConstants;
    if (perChannel && setup.value >= kChannelCount) {
        return reply;
    }
    switch (request) {
        case Request::HostFormat: {
            // The size test comes first in the && below, so the four-byte read happens only on a
            // full payload.
            simbus::Reader r(out);
            // Only a little-endian host is served: every field is sent in that order.
            if (out.size() == kHostFormatBytes && r.u32() == kHostFormatLittleEndian) {
                reply.result = static_cast<int32_t>(kHostFormatBytes);
            }
            break;
        }
        case Request::DeviceConfig:
            reply.data = upTo(encodeDeviceConfig(), setup.length);
            reply.result = static_cast<int32_t>(reply.data.size());
            break;
        case Request::BitTimingConstants:
            reply.data = upTo(encodeCapability(capability_), setup.length);
            reply.result = static_cast<int32_t>(reply.data.size());
            break;
        // Only the low 32 bits of the port's microsecond clock fit the reply.
        case Request::Timestamp: {
            simbus::Writer w;
            w.u32(static_cast<uint32_t>(port_.nowUs()));
            reply.data = upTo(w.data(), setup.length);
            reply.result = static_cast<int32_t>(reply.data.size());
            break;
        }
        case Request::BitTiming: {
            // A running channel keeps its timing; one outside the constants is refused.
            const auto timing = decodeBitTiming(out);
            // A timing is stored only when it decodes and bitrateOf finds a rate for it under the
            // current capability. A refused one leaves the earlier timing in place.
            if (!started_ && timing && bitrateOf(capability_, *timing)) {
                timing_ = *timing;
                reply.result = static_cast<int32_t>(kBitTimingBytes);
            }
            break;
        }
        case Request::Mode:
            reply = handleMode(out);
            break;
    }
    return reply;
}

// The payload must be exactly kModeBytes: a mode word, then a flags word. Reset raises the
// generation, so echoes of frames sent before it are dropped. Start accepts only flags inside
// capability_.feature; at the default clock a flag of 0x1 is refused. A start with no stored
// timing still succeeds, and applyChannel then finds rate 0.
VirtualGsUsb::Reply VirtualGsUsb::handleMode(const std::vector<uint8_t>& out) {
    Reply reply;
    if (out.size() != kModeBytes) {
        return reply;
    }
    simbus::Reader r(out);
    const uint32_t mode = r.u32();
    const uint32_t flags = r.u32();
    if (mode == kModeReset) {
        started_ = false;
        ++generation_;
    } else if (mode == kModeStart && (flags & ~capability_.feature) == 0) {
        started_ = true;
        modeFlags_ = flags;
    } else {
        return reply;
    }
    reply.result = static_cast<int32_t>(kModeBytes);
    reply.channelChanged = true;
    return reply;
}

// setClock clears timing_, so after a clock change there is no rate until a new timing is
// accepted.
uint32_t VirtualGsUsb::channelRate() const {
    // A channel started without any timing since the clock was set is on no rate at all.
    if (!timing_) {
        return 0;
    }
    return bitrateOf(capability_, *timing_).value_or(0);
}

// modeFlags_ is written only by a start, so it keeps the last start's flags after a reset.
bool VirtualGsUsb::frameBytesWithTimestamp() const {
    return (modeFlags_ & kFlagHardwareTimestamp) != 0;
}

// portRate_ caches what the port was last told, so repeated calls with no change never reach the
// port. The port is called with mutex_ unlocked; every caller here holds channelMutex_, which
// keeps two calls from reaching the port out of order. The caller's lock is held again on return.
void VirtualGsUsb::applyChannel(std::unique_lock<std::mutex>& stateLock) {
    const uint32_t rate = started_ && !unplugged_ ? channelRate() : 0;
    if (rate == portRate_) {
        return;
    }
    portRate_ = rate;
    stateLock.unlock();
    if (rate == 0) {
        port_.stopChannel();
    } else {
        port_.startChannel(rate);
    }
    stateLock.lock();
}

// With no host nothing replies. Unplugged, stale or full queues fail the transfer at once with -1.
void VirtualGsUsb::bulkOut(uint32_t transferId, const std::vector<uint8_t>& bytes) {
    using Stage = PendingTransfer::Stage;
    std::unique_lock<std::mutex> lock(mutex_);
    if (host_ == nullptr) {
        return;
    }
    if (unplugged_ || hostStale_ || pending_.size() >= kMaxPendingTransfers) {
        host_->bulkOutReply(transferId, -1);
        return;
    }
    if (bulkOutIgnored_) {
        // An ignored transfer is held with no reply. tick never releases it; only a cancel or an
        // unplug answers it.
        pending_.push_back({transferId, bytes, Stage::Ignored, 0});
        return;
    }
    // A busy endpoint takes nothing yet, and no transfer passes one still waiting for it.
    const uint64_t now = port_.nowUs();
    // A busy endpoint of 50 ms delays taking it until now + 50000 us. A later transfer with busy
    // at 0 still queues if any earlier one is Waiting, with its due time raised to the latest
    // Waiting due time, so the queue keeps arrival order.
    uint64_t takenAtUs = now + uint64_t{bulkOutBusyMs_} * 1000;
    bool behind = false;
    for (const PendingTransfer& pending : pending_) {
        if (pending.stage == Stage::Waiting) {
            behind = true;
            takenAtUs = std::max(takenAtUs, pending.dueUs);
        }
    }
    if (behind || takenAtUs > now) {
        pending_.push_back({transferId, bytes, Stage::Waiting, takenAtUs});
        return;
    }
    // The frame is sent after the lock is released, as in tick.
    const auto outgoing = takeTransfer(transferId, bytes, now);
    lock.unlock();
    if (outgoing) {
        port_.send(outgoing->frame, outgoing->tag);
    }
}

// A cancelled Taken transfer is answered with its full size; its frame has already gone out.
void VirtualGsUsb::bulkOutCancel(uint32_t transferId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (host_ == nullptr) {
        return;
    }
    const auto it = std::find_if(
        pending_.begin(), pending_.end(),
        [&](const PendingTransfer& pending) { return pending.transferId == transferId; });
    if (it == pending_.end()) {
        return;  // answered already
    }
    // A transfer not taken yet is withheld: none of its bytes moved, its frame never goes out.
    const bool taken = it->stage == PendingTransfer::Stage::Taken;
    host_->bulkOutReply(transferId, taken ? static_cast<int32_t>(it->bytes.size()) : 0);
    pending_.erase(it);
}

// Called with mutex_ held and host_ set. The bulk reply comes first, or is held as Taken when a
// late delay is set; the frame is built only after that, so a transfer that is no frame still
// counts as taken.
std::optional<VirtualGsUsb::Outgoing> VirtualGsUsb::takeTransfer(uint32_t transferId,
                                                                 const std::vector<uint8_t>& bytes,
                                                                 uint64_t nowUs) {
    if (bulkOutLateMs_ > 0) {
        pending_.push_back({transferId, bytes, PendingTransfer::Stage::Taken,
                            nowUs + uint64_t{bulkOutLateMs_} * 1000});
    } else {
        host_->bulkOutReply(transferId, static_cast<int32_t>(bytes.size()));
    }
    // The endpoint takes every transfer; what is not a frame of a started channel goes nowhere,
    // and a frame that cannot go out on the bus is never echoed.
    const auto hostFrame = decodeHostFrame(bytes);
    if (!started_ || !hostFrame || hostFrame->channel >= kChannelCount || hostFrame->dlc > 8 ||
        (hostFrame->canId & kCanIdError) != 0) {
        return std::nullopt;
    }
    Outgoing outgoing;
    outgoing.frame.id = hostFrame->canId;
    outgoing.frame.len = hostFrame->dlc;
    // All of HostFrame's data bytes are copied whatever the dlc; the dlc alone sets the frame
    // length.
    std::copy(hostFrame->data.begin(), hostFrame->data.end(), outgoing.frame.data);
    outgoing.tag = echoTag(generation_, hostFrame->echoId);
    return outgoing;
}

// Due entries leave pending_ in queue order before any of them is handled, because a Waiting
// transfer taken now under a late delay pushes a new Taken entry. With busy 150 and late 150, it
// is taken at 150 ms and answered at 300 ms.
void VirtualGsUsb::tick() {
    using Stage = PendingTransfer::Stage;
    std::unique_lock<std::mutex> lock(mutex_);
    if (host_ == nullptr || pending_.empty()) {
        return;
    }
    const uint64_t now = port_.nowUs();
    std::vector<PendingTransfer> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->stage != Stage::Ignored && it->dueUs <= now) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<Outgoing> outgoing;
    for (const PendingTransfer& transfer : due) {
        if (transfer.stage == Stage::Taken) {
            host_->bulkOutReply(transfer.transferId, static_cast<int32_t>(transfer.bytes.size()));
        } else if (auto frame = takeTransfer(transfer.transferId, transfer.bytes, now)) {
            outgoing.push_back(*frame);
        }
    }
    // Frames are sent with mutex_ unlocked, so a port that calls frameSent straight back can take
    // the lock.
    lock.unlock();
    for (const Outgoing& frame : outgoing) {
        port_.send(frame.frame, frame.tag);
    }
}

// Used on unplug with mutex_ held and host_ set. Taken transfers report their bytes; Waiting and
// Ignored ones report -1, and their frames never go out.
void VirtualGsUsb::answerPending() {
    for (const PendingTransfer& pending : pending_) {
        const bool taken = pending.stage == PendingTransfer::Stage::Taken;
        host_->bulkOutReply(pending.transferId,
                            taken ? static_cast<int32_t>(pending.bytes.size()) : -1);
    }
    pending_.clear();
}

// All eight data bytes are copied whatever the dlc, so data must point at eight bytes. The
// timestamp keeps its low 32 bits only: 0x700001234 becomes 0x1234.
HostFrame VirtualGsUsb::receivedFrame(uint32_t canId, uint8_t dlc, const uint8_t* data,
                                      uint64_t timestampUs) {
    HostFrame frame;
    frame.echoId = kEchoIdReceived;
    frame.canId = canId;
    frame.dlc = dlc;
    std::copy(data, data + frame.data.size(), frame.data.begin());
    frame.timestampUs = static_cast<uint32_t>(timestampUs);
    return frame;
}

// Frames from the bus reach the host only while a live host has the channel started. Whether the
// timestamp is encoded follows the last start's flags.
void VirtualGsUsb::frameArrived(const simbus::Frame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (host_ == nullptr || !started_ || unplugged_ || hostStale_) {
        return;
    }
    const HostFrame received = receivedFrame(frame.id, frame.len, frame.data, frame.timestampUs);
    host_->bulkIn(encodeHostFrame(received, frameBytesWithTimestamp()));
}

void VirtualGsUsb::frameSent(const simbus::Frame& frame, uint64_t tag) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A tag from an earlier generation is dropped, so a reset, unplug, release or new claim
    // silences echoes of frames sent before it.
    if (host_ == nullptr || !started_ || unplugged_ || hostStale_ || (tag >> 32) != generation_) {
        return;
    }
    HostFrame echo = receivedFrame(frame.id, frame.len, frame.data, frame.timestampUs);
    echo.echoId = static_cast<uint32_t>(tag);
    host_->bulkIn(encodeHostFrame(echo, frameBytesWithTimestamp()));
}

// The capability is looked up before the lock is taken. A changed clock clears the stored timing,
// because the old prescaler and segments would give a different rate.
bool VirtualGsUsb::setClock(uint32_t clockHz) {
    const auto capability = capabilityForClock(clockHz);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!capability || host_ != nullptr) {
        return false;
    }
    capability_ = *capability;
    timing_.reset();
    return true;
}

// Only request numbers isKnownRequest accepts are set; the fault then applies to every later
// request with that number until cleared.
bool VirtualGsUsb::setRequestFails(uint8_t request, bool on) {
    if (!isKnownRequest(request)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    requestFaults_[request].fails = on;
    return true;
}

// std::nullopt turns the short reply off for that request.
bool VirtualGsUsb::setRequestShort(uint8_t request, std::optional<uint16_t> bytes) {
    if (!isKnownRequest(request)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    requestFaults_[request].shortBytes = bytes;
    return true;
}

void VirtualGsUsb::setBulkOutIgnored(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    bulkOutIgnored_ = on;
}

void VirtualGsUsb::setBulkOutLateMs(uint32_t lateMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    bulkOutLateMs_ = lateMs;
}

void VirtualGsUsb::setBulkOutBusyMs(uint32_t busyMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    bulkOutBusyMs_ = busyMs;
}

// Going unplugged marks the current host stale, so its handle keeps failing even after the adapter
// is plugged in again, until release. Plugging back in clears neither the stale mark nor the
// started flag, so the host has to start the channel again. Pending transfers are answered before
// the channel leaves the bus.
void VirtualGsUsb::setUnplugged(bool on) {
    std::lock_guard<std::mutex> channelLock(channelMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (on && !unplugged_) {
        hostStale_ = host_ != nullptr;
        started_ = false;
        ++generation_;
        if (host_ != nullptr) {
            answerPending();
        }
    }
    unplugged_ = on;
    applyChannel(lock);
}

// The scoped lock ends before setUnplugged, which takes channelMutex_ and mutex_ itself. Transfers
// already held as Ignored stay held.
void VirtualGsUsb::clearFaults() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requestFaults_ = {};
        bulkOutIgnored_ = false;
        bulkOutLateMs_ = 0;
        bulkOutBusyMs_ = 0;
    }
    setUnplugged(false);
}

// Refused, returning false, under the same conditions that stop frameArrived.
bool VirtualGsUsb::inject(Injection injection, uint8_t lengthCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (host_ == nullptr || !started_ || unplugged_ || hostStale_) {
        return false;
    }
    const uint8_t payload[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const uint8_t noPayload[8] = {};
    const uint64_t now = port_.nowUs();
    std::vector<uint8_t> bytes;
    switch (injection) {
        // Always cut from the 24-byte encoding to one byte short of the 20-byte frame, so no mode
        // can decode it.
        case Injection::Truncated:
            bytes = encodeHostFrame(receivedFrame(0x123, 8, payload, now), true);
            bytes.resize(kFrameBytesWithoutTimestamp - 1);
            break;
        case Injection::ErrorFrame:
            bytes = encodeHostFrame(receivedFrame(kCanIdError, 8, noPayload, now),
                                    frameBytesWithTimestamp());
            break;
        // lengthCode is used unchecked as the dlc, letting a caller send values above 8.
        case Injection::LengthAbove8:
            bytes = encodeHostFrame(receivedFrame(0x123, lengthCode, payload, now),
                                    frameBytesWithTimestamp());
            break;
    }
    host_->bulkIn(bytes);
    return true;
}

// state() takes mutex_ itself, so it is called before the lock here.
std::string VirtualGsUsb::describe() const {
    const simbus::GsUsbState current = state();
    std::lock_guard<std::mutex> lock(mutex_);
    std::string fails;
    std::string shorts;
    for (size_t request = 0; request < kRequestSlots; ++request) {
        const RequestFault& fault = requestFaults_[request];
        if (fault.fails) {
            fails += (fails.empty() ? "" : ",") + std::to_string(request);
        }
        if (fault.shortBytes) {
            shorts += (shorts.empty() ? "" : ",") + std::to_string(request) + ":" +
                      std::to_string(*fault.shortBytes);
        }
    }
    const uint32_t rate = channelRate();
    return "clock=" + std::to_string(capability_.clockHz) +
           " state=" + simbus::gsUsbStateName(current) +
           " channel=" + (started_ ? "started" : "stopped") +
           " rate=" + (rate != 0 ? std::to_string(rate) : std::string("none")) +
           " frame-bytes=" + (frameBytesWithTimestamp() ? "24" : "20") +
           " fail=" + (fails.empty() ? "none" : fails) +
           " short=" + (shorts.empty() ? "none" : shorts) +
           " bulk-ignore=" + (bulkOutIgnored_ ? "on" : "off") +
           " bulk-late=" + msOrOff(bulkOutLateMs_) + " bulk-busy=" + msOrOff(bulkOutBusyMs_);
}

}  // namespace gsusb_sim

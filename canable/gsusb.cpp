/*
 * Speaks the gs_usb protocol to an adapter through whichever USB transport owns its path. A scan
 * walks the transports, probes each path by opening and closing it, and keeps plain records in a
 * list; callers take heap copies of those records and open them. An open claims the adapter,
 * checks its two bulk endpoints, exchanges vendor control requests and keeps every read slot
 * submitted. Each received transfer is copied into the caller's frame and its slot submitted
 * again, with refused submissions marked and retried before the next wait. Each call records its
 * outcome in the `lastError` of the device or list.
 */
#include "gsusb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr uint32_t kHostFormatMagic = 0x0000BEEF;
// Echo id of frames the adapter took from the bus; any other value marks the echo of a frame this
// host sent, as `gsusb_frameType` tells them apart.
constexpr uint32_t kEchoIdReceived = 0xFFFFFFFF;
constexpr uint32_t kModeReset = 0;
constexpr uint32_t kModeStart = 1;
// Added to the flags of every start, so received frames carry the adapter's time stamp.
constexpr uint32_t kFlagHardwareTimestamp = 0x10;
// Transfers shorter than this are refused; 20 to 23 bytes fill only the first 20 bytes of the
// frame.
constexpr int kMinFrameBytes = 20;

constexpr uint8_t kHostToDevice = 0x41;  // vendor request to the interface
constexpr uint8_t kDeviceToHost = 0xC1;  // vendor request from the interface

// The vendor control requests, each with the error number its failure records.
enum Request { HostFormat, BitTiming, Mode, Capability, DeviceConfig, Timestamp, RequestCount };

// One vendor request: its request type, whose top bit 0x80 marks an answer into the host, its
// request number, and the error its failure records.
struct RequestRow {
    uint8_t requestType;
    uint8_t request;
    uint32_t error;
};

// Indexed by `Request`, so the rows must keep the enum's order; the `static_assert` checks only
// their count.
constexpr RequestRow kRequests[] = {
    {kHostToDevice, 0, GSUSB_ERR_HOST_FORMAT},   {kHostToDevice, 1, GSUSB_ERR_TIMING},
    {kHostToDevice, 2, GSUSB_ERR_MODE},          {kDeviceToHost, 4, GSUSB_ERR_CAPABILITY},
    {kDeviceToHost, 5, GSUSB_ERR_DEVICE_CONFIG}, {kDeviceToHost, 6, GSUSB_ERR_TIMESTAMP},
};
static_assert(sizeof(kRequests) / sizeof(kRequests[0]) == RequestCount, "one row per request");

// An IN request succeeds only when it brings its full length; the record is written only then,
// so a short answer never leaves a half-old clock or configuration behind.
bool controlRequest(GsUsbDevice* device, Request which, uint16_t value, uint16_t index, void* data,
                    uint16_t length) {
    const RequestRow& row = kRequests[which];
    bool ok = false;
    // With no claimed adapter the request fails and still records its error.
    if (device->usb) {
        if (row.requestType & 0x80) {
            // An IN answer lands in a local buffer first; a length above 64 fails without any
            // transfer.
            uint8_t answer[64] = {};
            ok = length <= sizeof(answer) &&
                 device->usb->controlTransfer(row.requestType, row.request, value, index, answer,
                                              length) == length;
            if (ok) std::memcpy(data, answer, length);
        } else {
            // OUT data goes through a zeroed 64-byte copy, and any non-negative transfer result
            // counts as success.
            uint8_t payload[64] = {};
            std::memcpy(payload, data, std::min<size_t>(length, sizeof(payload)));
            ok = device->usb->controlTransfer(row.requestType, row.request, value, index, payload,
                                              length) >= 0;
        }
    }
    // Every request overwrites `lastError`, with `GSUSB_OK` on success.
    device->lastError = ok ? GSUSB_OK : row.error;
    return ok;
}

void setPath(GsUsbDevice* device, const std::string& path) {
    // Truncated to leave room for the terminator; each byte is widened on its own, so `pathOf`'s
    // narrowing gives the same bytes back.
    const size_t n = std::min<size_t>(path.size(), kGsUsbPathLength - 1);
    for (size_t i = 0; i < n; ++i)
        device->path[i] = static_cast<wchar_t>(static_cast<unsigned char>(path[i]));
    device->path[n] = L'\0';
}

std::string pathOf(const GsUsbDevice* device) {
    std::string path;
    // Stops at the first terminator or after `kGsUsbPathLength` characters.
    for (int i = 0; i < kGsUsbPathLength && device->path[i] != L'\0'; ++i)
        path.push_back(static_cast<char>(device->path[i]));
    return path;
}

gsusb::IUsbTransport* transportFor(const std::string& path) {
    // The first transport that owns the path is used; when none does, `usbOpen` fails with
    // `GSUSB_ERR_OPEN`.
    for (gsusb::IUsbTransport* transport : gsusb::usbTransports()) {
        if (transport->ownsPath(path)) return transport;
    }
    return nullptr;
}

// Drops the claim and records the error, returning false so callers can return its result
// directly.
bool failOpen(GsUsbDevice* device, uint32_t error) {
    device->usb.reset();
    device->lastError = error;
    return false;
}

bool findEndpoints(GsUsbDevice* device) {
    gsusb::UsbInterfaceInfo info;
    // The interface number is kept before the endpoint checks, since the control requests address
    // it.
    if (!device->usb->interfaceInfo(&info)) return failOpen(device, GSUSB_ERR_INTERFACE);
    device->interfaceNumber = info.number;
    // Exactly two endpoints are needed, both bulk; two of the same direction leave one flag unset
    // and fail at the end.
    if (info.endpoints.size() != 2) return failOpen(device, GSUSB_ERR_ENDPOINTS);
    bool haveIn = false;
    bool haveOut = false;
    for (const gsusb::UsbEndpoint& endpoint : info.endpoints) {
        if (endpoint.type != gsusb::UsbEndpointType::Bulk)
            return failOpen(device, GSUSB_ERR_ENDPOINTS);
        if (endpoint.address & 0x80) {
            device->inEndpoint = endpoint.address;
            haveIn = true;
        } else {
            device->outEndpoint = endpoint.address;
            haveOut = true;
        }
    }
    return (haveIn && haveOut) || failOpen(device, GSUSB_ERR_ENDPOINTS);
}

// The USB part of an open: claim the adapter, find its two bulk endpoints, tell it the host
// byte order and read its configuration and bit-timing constants. Leaves the device claimed
// only on success.
bool usbOpen(GsUsbDevice* device) {
    // An earlier claim goes first: its reads are cancelled and waited for before the buffers
    // are cleared.
    device->usb.reset();
    // Cleared only after the earlier claim is gone, so no read still in flight writes into the
    // zeroed buffers.
    std::memset(device->readBuffers, 0, sizeof(device->readBuffers));
    std::fill(std::begin(device->resubmitPending), std::end(device->resubmitPending), false);

    const std::string path = pathOf(device);
    gsusb::IUsbTransport* transport = transportFor(path);
    device->usb = transport ? transport->claim(path) : nullptr;
    if (!device->usb) return failOpen(device, GSUSB_ERR_OPEN);
    if (!findEndpoints(device)) return false;

    uint32_t hostFormat = kHostFormatMagic;
    GsUsbDeviceConfig config;
    GsUsbCapability capability;
    // Host format, then configuration, then capability; the first failure stops the rest, and its
    // error is passed on to `failOpen` unchanged.
    if (!controlRequest(device, HostFormat, 1, device->interfaceNumber, &hostFormat,
                        sizeof(hostFormat)) ||
        !controlRequest(device, DeviceConfig, 1, device->interfaceNumber, &config,
                        sizeof(config)) ||
        !controlRequest(device, Capability, 0, 0, &capability, sizeof(capability))) {
        const uint32_t error = device->lastError;
        return failOpen(device, error);
    }
    // Stored only after all three requests succeed, so a failed open keeps the earlier
    // configuration and capability.
    device->config = config;
    device->capability = capability;
    device->lastError = GSUSB_OK;
    return true;
}

// A slot is marked for retry when its submission is refused or no adapter is claimed, and unmarked
// on success; `retryPendingReads` acts on this mark.
bool submitRead(GsUsbDevice* device, int slot) {
    const bool ok =
        device->usb && device->usb->submitRead(slot, device->inEndpoint, device->readBuffers[slot],
                                               kGsUsbReadBufferBytes);
    device->resubmitPending[slot] = !ok;
    return ok;
}

// Reads whose earlier re-submission failed are tried again before waiting.
void retryPendingReads(GsUsbDevice* device) {
    for (int slot = 0; slot < kGsUsbReadSlots; ++slot) {
        if (device->resubmitPending[slot]) submitRead(device, slot);
    }
}

// Copies the plain fields only: the claim, read buffers and retry marks stay with the source, so a
// copy starts without a claim of its own.
void copyRecord(GsUsbDevice* to, const GsUsbDevice* from) {
    std::memcpy(to->path, from->path, sizeof(to->path));
    to->state = from->state;
    to->lastError = from->lastError;
    to->interfaceNumber = from->interfaceNumber;
    to->inEndpoint = from->inEndpoint;
    to->outEndpoint = from->outEndpoint;
    to->config = from->config;
    to->capability = from->capability;
}

}  // namespace

// Each path is opened once to learn whether it can be claimed (state 0) or not (state 1), then
// closed again; a failed probe still lists the device with its error cleared.
bool gsusb_listScan(GsUsbDeviceList** list) {
    if (!list) return false;
    *list = new (std::nothrow) GsUsbDeviceList();
    if (!*list) return false;
    GsUsbDeviceList* found = *list;
    // Real adapters first, then simulated ones; beyond the list's room the rest are left out.
    for (gsusb::IUsbTransport* transport : gsusb::usbTransports()) {
        for (const std::string& path : transport->enumerate()) {
            // This `break` leaves only the current transport's loop; each later transport stops at
            // its first path by the same check.
            if (found->count == kGsUsbMaxDevices) break;
            GsUsbDevice* device = &found->devices[found->count];
            // A path too long for the record fails the whole scan; the devices found so far stay
            // listed, and the list remains allocated for the caller to free, as
            // `DriverForGsUsb::rescan` does.
            if (path.size() >= kGsUsbPathLength) {
                setPath(device, path);
                device->lastError = GSUSB_ERR_PATH;
                found->lastError = GSUSB_ERR_PATH;
                return false;
            }
            setPath(device, path);
            if (usbOpen(device)) {
                device->state = 0;
                gsusb_devClose(device);
            } else {
                device->state = 1;
            }
            device->lastError = GSUSB_OK;
            ++found->count;
        }
    }
    found->lastError = GSUSB_OK;
    return true;
}

bool gsusb_listFree(GsUsbDeviceList* list) {
    delete list;
    return true;
}

bool gsusb_listLength(GsUsbDeviceList* list, uint8_t* count) {
    if (!list || !count) return false;
    *count = list->count;
    return true;
}

bool gsusb_listGetDevice(GsUsbDeviceList* list, uint8_t index, GsUsbDevice** device) {
    if (!list || !device) return false;
    // Only positions past the list's room are refused; `rescan` asks only for positions below the
    // count.
    if (index >= kGsUsbMaxDevices) {
        list->lastError = GSUSB_ERR_INDEX;
        return false;
    }
    // The copy is the caller's and is released through `gsusb_devFree`.
    GsUsbDevice* copy = new (std::nothrow) GsUsbDevice();
    if (!copy) {
        list->lastError = GSUSB_ERR_MEMORY;
        return false;
    }
    copyRecord(copy, &list->devices[index]);
    copy->lastError = GSUSB_OK;
    list->lastError = GSUSB_OK;
    *device = copy;
    return true;
}

// A claimed device is closed first, so its reads are cancelled before the record that holds their
// buffers is deleted.
bool gsusb_devFree(GsUsbDevice* device) {
    if (device && device->usb) gsusb_devClose(device);
    delete device;
    return true;
}

const wchar_t* gsusb_devPath(GsUsbDevice* device) { return device ? device->path : nullptr; }

bool gsusb_devState(GsUsbDevice* device, uint32_t* state) {
    if (!device || !state) return false;
    *state = device->state;
    return true;
}

// A null device reports `GSUSB_OK`.
uint32_t gsusb_devLastError(GsUsbDevice* device) { return device ? device->lastError : GSUSB_OK; }

// Claims and configures the adapter, then submits a read into every slot; if any slot is refused,
// the device is closed again and reports `GSUSB_ERR_READ_SUBMIT`.
bool gsusb_devOpen(GsUsbDevice* device) {
    if (!device) return false;
    if (!usbOpen(device)) {
        std::printf("[canable]gsusb_devOpen failed, err:%d\n", static_cast<int>(device->lastError));
        std::fflush(stdout);
        return false;
    }
    for (int slot = 0; slot < kGsUsbReadSlots; ++slot) {
        if (!submitRead(device, slot)) {
            gsusb_devClose(device);
            device->lastError = GSUSB_ERR_READ_SUBMIT;
            return false;
        }
    }
    device->lastError = GSUSB_OK;
    return true;
}

bool gsusb_devClose(GsUsbDevice* device) {
    if (!device) return false;
    // The reads write into this record's buffers: they are cancelled and waited for before the
    // claim (and later the record) goes.
    if (device->usb) {
        device->usb->cancelReads();
        device->usb.reset();
    }
    // Succeeds on any non-null device, claimed or not, and leaves no slot marked for retry.
    std::fill(std::begin(device->resubmitPending), std::end(device->resubmitPending), false);
    device->lastError = GSUSB_OK;
    return true;
}

// Reads the adapter's clock in microseconds; on a short answer the caller's value is left as it
// was.
bool gsusb_devTimestamp(GsUsbDevice* device, uint32_t* microseconds) {
    if (!device || !microseconds) return false;
    return controlRequest(device, Timestamp, 1, device->interfaceNumber, microseconds,
                          sizeof(*microseconds));
}

bool gsusb_channelCount(GsUsbDevice* device, uint8_t* count) {
    if (!device || !count) return false;
    *count = static_cast<uint8_t>(device->config.channelCountLessOne + 1);
    return true;
}

// The channel is not consulted: every channel reports the one capability read at open.
bool gsusb_channelCapabilities(GsUsbDevice* device, uint8_t, GsUsbCapability* capability) {
    if (!device || !capability) return false;
    *capability = device->capability;
    return true;
}

bool gsusb_channelSetTiming(GsUsbDevice* device, uint8_t channel, const GsUsbTiming* timing) {
    if (!device || !timing) return false;
    // A copy is made because `controlRequest` takes writable data.
    GsUsbTiming copy = *timing;
    return controlRequest(device, BitTiming, channel, 0, &copy, sizeof(copy));
}

bool gsusb_channelSetBitrate(GsUsbDevice* device, uint8_t channel, uint32_t bitrate) {
    struct PrescalerRow {
        uint32_t bitrate;
        uint32_t prescaler;
        uint32_t phaseSeg1;
    };
    // With one sync quantum plus 1, `phaseSeg1` and 2 quanta, a bit takes 16 quanta (15 at 800
    // kbit/s); e.g. 48 MHz / 3 / 16 = 1000000 bit/s, and 48 MHz / 4 / 15 = 800000 bit/s.
    static const PrescalerRow kPrescalers[] = {
        {10000, 300, 12}, {20000, 150, 12}, {50000, 60, 12}, {83333, 36, 12}, {100000, 30, 12},
        {125000, 24, 12}, {250000, 12, 12}, {500000, 6, 12}, {800000, 4, 11}, {1000000, 3, 12},
    };
    if (!device) return false;
    // The table holds only for a 48 MHz CAN clock; any other clock fails before the rate is looked
    // up.
    if (device->capability.canClockHz != 48000000) {
        device->lastError = GSUSB_ERR_CLOCK;
        return false;
    }
    for (const PrescalerRow& row : kPrescalers) {
        if (row.bitrate == bitrate) {
            const GsUsbTiming timing{1, row.phaseSeg1, 2, 1, row.prescaler};
            return gsusb_channelSetTiming(device, channel, &timing);
        }
    }
    // A rate missing from the table, such as 400000, fails here.
    device->lastError = GSUSB_ERR_BITRATE;
    return false;
}

bool gsusb_channelStart(GsUsbDevice* device, uint8_t channel, uint32_t flags) {
    if (!device) return false;
    // Two mode words: start, then the caller's flags with hardware time stamps always added.
    uint32_t mode[2] = {kModeStart, flags | kFlagHardwareTimestamp};
    return controlRequest(device, Mode, channel, device->interfaceNumber, mode, sizeof(mode));
}

bool gsusb_channelStop(GsUsbDevice* device, uint8_t channel) {
    if (!device) return false;
    uint32_t mode[2] = {kModeReset, 0};
    return controlRequest(device, Mode, channel, device->interfaceNumber, mode, sizeof(mode));
}

bool gsusb_frameSend(GsUsbDevice* device, uint8_t channel, GsUsbHostFrame* frame) {
    if (!device || !frame) return false;
    // Echo id 0 marks a frame this host sent, so its echo is never taken for a received frame.
    frame->echoId = 0;
    frame->channel = channel;
    // The whole frame structure is written, and only a write of its full length counts as sent.
    const bool ok = device->usb && device->usb->bulkWrite(device->outEndpoint,
                                                          reinterpret_cast<const uint8_t*>(frame),
                                                          sizeof(*frame), kGsUsbWriteTimeoutMs) ==
                                       static_cast<int>(sizeof(*frame));
    device->lastError = ok ? GSUSB_OK : GSUSB_ERR_WRITE;
    return ok;
}

bool gsusb_frameRead(GsUsbDevice* device, GsUsbHostFrame* frame, uint32_t timeoutMs) {
    if (!device || !frame) return false;
    if (!device->usb) {
        device->lastError = GSUSB_ERR_READ_WAIT;
        return false;
    }
    // Slots whose re-submission was refused are given another chance before the wait, so every
    // slot can complete again.
    retryPendingReads(device);

    gsusb::UsbReadCompletion done;
    switch (device->usb->nextCompletedRead(timeoutMs, &done)) {
        case gsusb::UsbWaitResult::TimedOut:
            device->lastError = GSUSB_ERR_READ_TIMEOUT;
            return false;
        case gsusb::UsbWaitResult::Failed:
            device->lastError = GSUSB_ERR_READ_WAIT;
            return false;
        case gsusb::UsbWaitResult::Completed:
            break;
    }
    // A completion naming no valid slot is reported without any re-submission, since there is no
    // slot to refill.
    if (done.slot < 0 || done.slot >= kGsUsbReadSlots) {
        device->lastError = GSUSB_ERR_READ_WAIT;
        return false;
    }
    // A failed or short transfer still refills its slot before reporting, so the slot stays in
    // use.
    if (!done.ok) {
        submitRead(device, done.slot);
        device->lastError = GSUSB_ERR_READ_RESULT;
        return false;
    }
    if (done.length < kMinFrameBytes) {
        submitRead(device, done.slot);
        device->lastError = GSUSB_ERR_READ_SHORT;
        return false;
    }
    // A transfer without the whole time stamp (20 to 23 bytes) carries none: the stamp is 0, not
    // a mix of fresh and zero bytes.
    std::memset(frame, 0, sizeof(*frame));
    // A transfer of at least the frame's size fills the whole frame, dropping any extra bytes; a
    // shorter one copies 20 bytes.
    const size_t copied =
        done.length >= static_cast<int>(sizeof(*frame)) ? sizeof(*frame) : kMinFrameBytes;
    std::memcpy(frame, device->readBuffers[done.slot], copied);
    // The frame is already the caller's: a refused re-submission is retried on the next read.
    submitRead(device, done.slot);
    device->lastError = GSUSB_OK;
    return true;
}

// Pending re-submissions are retried before the waiter is handed out, so the wait has submitted
// reads to end on; null when no adapter is claimed.
std::shared_ptr<gsusb::IUsbReadWaiter> gsusb_frameReadWaiter(GsUsbDevice* device) {
    if (!device || !device->usb) return nullptr;
    retryPendingReads(device);
    return device->usb->readWaiter();
}

int gsusb_frameType(const GsUsbHostFrame* frame) {
    // The echo id is checked first: a frame counts as an echo whatever its id bits, and only
    // received frames are checked for the error flag.
    if (frame->echoId != kEchoIdReceived) return GSUSB_FRAME_ECHO;
    if (frame->canId & kGsUsbCanIdError) return GSUSB_FRAME_ERROR;
    return GSUSB_FRAME_RECEIVED;
}

// The mask leaves out the flag bits, which `gsusb_frameIsExtended`, `gsusb_frameIsRemote` and
// `gsusb_frameType` read instead.
uint32_t gsusb_frameId(const GsUsbHostFrame* frame) { return frame->canId & kGsUsbCanIdMask; }

bool gsusb_frameIsExtended(const GsUsbHostFrame* frame) {
    return (frame->canId & kGsUsbCanIdExtended) != 0;
}

bool gsusb_frameIsRemote(const GsUsbHostFrame* frame) {
    return (frame->canId & kGsUsbCanIdRemote) != 0;
}

uint8_t gsusb_frameDlc(const GsUsbHostFrame* frame) { return frame->dlc; }

uint8_t* gsusb_frameData(GsUsbHostFrame* frame) { return frame->data; }

// 0 when the transfer held fewer than the frame's full bytes, since `gsusb_frameRead` zeroes the
// frame before copying.
uint32_t gsusb_frameTimestamp(const GsUsbHostFrame* frame) { return frame->timestampUs; }

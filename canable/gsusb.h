// The gs_usb host layer: plain functions that find gs_usb adapters through the USB transports,
// open them, configure and start a channel and move 24-byte host frames.
// Called only by the CANable interface classes, which hold the API mutex of vk_canable around
// every call; the layer has no lock and no thread of its own (the transports have theirs). The
// one thing used without the mutex is the read waiter that gsusb_frameReadWaiter hands out.
// Every operation returns a success flag and records its error number (GsUsbError) in the
// device record or the list.
#pragma once

#include <cstdint>
#include <memory>

#include "gsusbrecords.h"

// A bulk OUT write that the adapter has not taken within this time is cancelled, so an adapter
// that stops taking frames cannot hold the API mutex for ever (see gsusb_frameSend).
constexpr unsigned kGsUsbWriteTimeoutMs = 100;

bool gsusb_listScan(GsUsbDeviceList** list);
bool gsusb_listFree(GsUsbDeviceList* list);
bool gsusb_listLength(GsUsbDeviceList* list, uint8_t* count);
bool gsusb_listGetDevice(GsUsbDeviceList* list, uint8_t index, GsUsbDevice** device);

bool gsusb_devFree(GsUsbDevice* device);
const wchar_t* gsusb_devPath(GsUsbDevice* device);
bool gsusb_devState(GsUsbDevice* device, uint32_t* state);
uint32_t gsusb_devLastError(GsUsbDevice* device);
bool gsusb_devOpen(GsUsbDevice* device);
bool gsusb_devClose(GsUsbDevice* device);
bool gsusb_devTimestamp(GsUsbDevice* device, uint32_t* microseconds);

bool gsusb_channelCount(GsUsbDevice* device, uint8_t* count);
bool gsusb_channelCapabilities(GsUsbDevice* device, uint8_t channel, GsUsbCapability* capability);
bool gsusb_channelSetTiming(GsUsbDevice* device, uint8_t channel, const GsUsbTiming* timing);
bool gsusb_channelSetBitrate(GsUsbDevice* device, uint8_t channel, uint32_t bitrate);
bool gsusb_channelStart(GsUsbDevice* device, uint8_t channel, uint32_t flags);
bool gsusb_channelStop(GsUsbDevice* device, uint8_t channel);

// True when the adapter took the whole frame, also when the cancel after the time-out found it
// taken. False with error 14 otherwise: when none of it moved, the cancelled frame never goes
// out; when part of it moved, or the transport cannot tell, it may still reach the bus, and the
// caller has to count it as possibly sent.
bool gsusb_frameSend(GsUsbDevice* device, uint8_t channel, GsUsbHostFrame* frame);
// The next frame in the order the adapter sent it.
bool gsusb_frameRead(GsUsbDevice* device, GsUsbHostFrame* frame, uint32_t timeoutMs);
// What a caller may wait on, without the API mutex, until gsusb_frameRead has something to take
// at once; null when the device is not open. Reads whose re-submission failed are tried again
// first, as gsusb_frameRead does.
std::shared_ptr<gsusb::IUsbReadWaiter> gsusb_frameReadWaiter(GsUsbDevice* device);

int gsusb_frameType(const GsUsbHostFrame* frame);
uint32_t gsusb_frameId(const GsUsbHostFrame* frame);
bool gsusb_frameIsExtended(const GsUsbHostFrame* frame);
bool gsusb_frameIsRemote(const GsUsbHostFrame* frame);
uint8_t gsusb_frameDlc(const GsUsbHostFrame* frame);
uint8_t* gsusb_frameData(GsUsbHostFrame* frame);
uint32_t gsusb_frameTimestamp(const GsUsbHostFrame* frame);

/*
 * Drives one socket client through the simulator's event loop: event reads at most once, and
 * service writes queued output, lets pump take whole messages for handle to dispatch by type, then
 * writes the replies. Handlers join the client to a bus, start it, forward frames, answer CONTROL
 * and LIST, and pass USB requests to the bus's virtual device, whose answers return through the
 * UsbHost members and post. The flags inputEnded_, closeAfterWrite_, writeBlocked_, writeFailed_
 * and waitingForBus_ decide which epoll events are wanted and when the loop may destroy the
 * connection.
 */
#include "connection.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "simulator.h"
#include "socketserver.h"

namespace sim {

using simbus::HelloStatus;
using simbus::Kind;
using simbus::MsgType;

Connection::Connection(Simulator& simulator, SocketServer& server, int fd, uint64_t id)
    : simulator_(simulator), server_(server), fd_(fd), id_(id), out_(fd), reader_(fd) {}

Connection::~Connection() {
    leave();
    // leave runs before the simulator is told and before the socket closes, so the bus and the
    // device are let go while this object and its fd still exist.
    simulator_.connectionEnded(this);
    ::close(fd_);
}

void Connection::shutdown() {
    stopRequested_ = true;
    ::shutdown(fd_, SHUT_RDWR);  // the event loop sees the socket hung up
}

void Connection::queued(bool wasEmpty) {
    // Only the push that makes the queue non-empty asks the server for a flush; later pushes are
    // sent by that same flush.
    if (wasEmpty) server_.requestFlush(id_);
}

void Connection::post(MsgType type, const std::vector<uint8_t>& payload) {
    queued(out_.push(type, payload));
}

void Connection::event(uint32_t epollEvents) {
    if (epollEvents & (EPOLLHUP | EPOLLERR)) hungUp_ = true;
    // One read per event, so that a client that sends without pause does not starve the others.
    if ((wantedEvents() & EPOLLIN) && (epollEvents & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
        if (reader_.fillOnce() == simbus::MessageReader::Fill::End) inputEnded_ = true;
    }
    service();
}

void Connection::service() {
    writeQueued();
    pump();
    writeQueued();  // the answers to what pump() handled
}

void Connection::writeQueued() {
    if (writeFailed_) return;
    const SendQueue::Flush result = out_.flush();
    writeBlocked_ = result == SendQueue::Flush::Blocked;
    writeFailed_ = result == SendQueue::Flush::Failed;
}

uint32_t Connection::wantedEvents() const {
    uint32_t events = 0;
    // Reading pauses while the client's output queue is full or a message waits for its bus, so
    // input backs up in the socket instead of in memory.
    if (!inputEnded_ && !closeAfterWrite_ && !waitingForBus_ && !outputFull()) events |= EPOLLIN;
    if (writeBlocked_ && !writeFailed_) events |= EPOLLOUT;
    return events;
}

bool Connection::finished() const {
    // A client that hung up still has the messages it sent before handled, as a script that
    // sends a command and closes at once expects.
    return stopRequested_ || (closeAfterWrite_ && (writeFailed_ || out_.empty()));
}

bool Connection::outputFull() const { return !writeFailed_ && out_.full(); }

bool Connection::carriesFrames(const simbus::Message& msg) const {
    return frameBus_ != nullptr && (msg.type == MsgType::Frame || msg.type == MsgType::UsbBulkOut);
}

void Connection::pump() {
    while (!closeAfterWrite_) {
        if (stopRequested_) {
            closeAfterWrite_ = true;
            break;
        }
        if (outputFull()) return;  // the client reads its answers first
        if (!pending_) {
            simbus::Message msg;
            switch (reader_.take(msg)) {
                case simbus::MessageReader::Take::Whole:
                    pending_ = std::move(msg);
                    break;
                case simbus::MessageReader::Take::OutOfStep:
                    // The stream cannot be brought back into step: no further input is handled,
                    // but replies already queued are still written.
                    closeAfterWrite_ = true;
                    return;
                case simbus::MessageReader::Take::Incomplete:
                    // A partial message at the end of input can never complete, so the connection
                    // ends once its output is written.
                    if (inputEnded_) closeAfterWrite_ = true;
                    return;
            }
        }
        // The message stays in pending_ and reading stops until the bus has room; the next pump
        // retries it before reading anything else.
        waitingForBus_ = carriesFrames(*pending_) && !frameBus_->hasRoomOrNotify();
        if (waitingForBus_) return;
        const simbus::Message msg = std::move(*pending_);
        pending_.reset();
        handle(msg);
    }
}

void Connection::handle(const simbus::Message& msg) {
    switch (msg.type) {
        case MsgType::Hello:
            onHello(msg);
            break;
        case MsgType::Start:
            onStart(msg);
            break;
        case MsgType::Stop:
            if (busPtr_) busPtr_->stop(participantId_);
            break;
        case MsgType::Frame:
            onFrame(msg);
            break;
        case MsgType::Control: {
            const std::string reply =
                simulator_.execute(std::string(msg.payload.begin(), msg.payload.end()));
            post(MsgType::ControlReply, std::vector<uint8_t>(reply.begin(), reply.end()));
            break;
        }
        case MsgType::List:
            onList();
            break;
        case MsgType::UsbControl:
            onUsbControl(msg);
            break;
        case MsgType::UsbBulkOut:
            onUsbBulkOut(msg);
            break;
        case MsgType::UsbBulkOutCancel:
            onUsbBulkOutCancel(msg);
            break;
        default:  // unknown or not ours to receive: skipped
            break;
    }
}

void Connection::onHello(const simbus::Message& msg) {
    simbus::Reader r(msg.payload);
    const uint8_t version = r.u8();
    const uint8_t kindByte = r.u8();
    const uint8_t bus = r.u8();
    r.u8();
    const auto nameBytes = r.rest();
    // A second HELLO, a wrong protocol version or a kind byte at or past Kind::Count ends the
    // connection without a reply.
    if (!r.ok() || version != simbus::kProtocolVersion || joined_ ||
        kindByte >= static_cast<uint8_t>(Kind::Count)) {
        closeAfterWrite_ = true;  // not a client of this protocol, or out of step with it
        return;
    }
    const Kind kind = static_cast<Kind>(kindByte);
    std::string name(nameBytes.begin(), nameBytes.end());
    if (name.empty()) name = "participant";

    const auto admission = simulator_.admit(*this, kind, bus);
    if (admission.status != HelloStatus::Ok) {
        closeAfterWrite_ = true;
        return;
    }
    joined_ = true;
    usbDevice_ = admission.usbDevice;
    // A gs_usb host is not a frame participant itself: its transfers reach the bus through the
    // adapter, so only frameBus_ and usbDevice_ are set for it.
    if (kind != Kind::GsUsb) {
        busPtr_ = &simulator_.bus(bus);
        participantId_ = busPtr_->attach(this, name);
    }
    frameBus_ = &simulator_.bus(bus);
}

void Connection::onStart(const simbus::Message& msg) {
    simbus::Reader r(msg.payload);
    const uint32_t bitrate = r.u32();
    // A gs_usb host starts its channel through the adapter's mode request, not here.
    const bool ok = r.ok() && busPtr_ != nullptr && bitrate != 0;
    if (ok) busPtr_->start(participantId_, bitrate);
    post(MsgType::StartReply, {static_cast<uint8_t>(ok ? 0 : 1)});
}

void Connection::onFrame(const simbus::Message& msg) {
    // Frames from an unplugged client are dropped. len is clamped, so a record claiming 12 bytes
    // sends 8, and the client's timestamp is cleared before the bus gets the frame.
    if (!busPtr_ || unplugged_ || msg.payload.size() < simbus::kFrameRecordSize) return;
    simbus::Frame frame = simbus::decodeFrame(msg.payload.data());
    frame.len = std::min<uint8_t>(frame.len, 8);
    frame.timestampUs = 0;
    busPtr_->send(participantId_, frame);
}

void Connection::frameArrived(const simbus::Frame& frame) {
    if (unplugged_) return;
    uint8_t payload[simbus::kFrameRecordSize];
    simbus::encodeFrame(frame, payload);
    // Frames go through pushFrame rather than post, which is kept for messages the client must
    // get.
    queued(out_.pushFrame(MsgType::Frame, payload, sizeof(payload)));
}

void Connection::onUsbControl(const simbus::Message& msg) {
    simbus::Reader r(msg.payload);
    simbus::UsbSetup setup;
    setup.requestType = r.u8();
    setup.request = r.u8();
    setup.value = r.u16();
    setup.index = r.u16();
    setup.length = r.u16();
    const auto out = r.rest();
    // A short setup or no device gets result -1 with no data at once; otherwise the device answers
    // later through controlReply.
    if (!r.ok() || !usbDevice_) {
        controlReply(-1, {});
        return;
    }
    usbDevice_->control(setup, out);
}

void Connection::onUsbBulkOut(const simbus::Message& msg) {
    simbus::Reader r(msg.payload);
    const uint32_t transferId = r.u32();
    const auto bytes = r.rest();
    // Without a readable transfer id there is nothing to answer.
    if (!r.ok()) return;
    if (!usbDevice_) {
        bulkOutReply(transferId, -1);
        return;
    }
    usbDevice_->bulkOut(transferId, bytes);
}

// A transfer of a connection without a device was answered at once: nothing left to cancel.
void Connection::onUsbBulkOutCancel(const simbus::Message& msg) {
    simbus::Reader r(msg.payload);
    const uint32_t transferId = r.u32();
    if (r.ok() && usbDevice_) usbDevice_->bulkOutCancel(transferId);
}

void Connection::onList() {
    simbus::Writer w;
    const size_t count = simulator_.busCount();
    // Reply layout: a u8 bus count, then per bus a u32 bitrate and a u8 USB state; two buses give
    // 1 + 2 × 5 = 11 bytes.
    w.u8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        w.u32(simulator_.bus(i).bitrate());
        w.u8(static_cast<uint8_t>(simulator_.usbState(i)));
    }
    post(MsgType::ListReply, w.data());
}

void Connection::controlReply(int32_t result, const std::vector<uint8_t>& inData) {
    simbus::Writer w;
    w.i32(result).bytes(inData.data(), inData.size());
    post(MsgType::UsbControlReply, w.data());
}

void Connection::bulkOutReply(uint32_t transferId, int32_t bytesTaken) {
    simbus::Writer w;
    w.u32(transferId).i32(bytesTaken);
    post(MsgType::UsbBulkOutReply, w.data());
}

void Connection::bulkIn(const std::vector<uint8_t>& bytes) {
    queued(out_.pushFrame(MsgType::UsbBulkIn, bytes.data(), bytes.size()));
}

void Connection::sendFaults(const simbus::FaultState& state) {
    // Setting unplugged_ stops frameArrived and onFrame from carrying frames in either direction
    // while the fault lasts.
    unplugged_ = state.unplugged;
    simbus::Writer w;
    w.u8(state.unplugged ? 1 : 0);
    // Each failing call name is written as text followed by a zero byte, after the leading
    // unplugged flag.
    for (const auto& call : state.failingCalls) w.text(call).u8(0);
    post(MsgType::Faults, w.data());
}

void Connection::leave() {
    // Clearing the pointers keeps the handlers from reaching the bus or the device after leaving.
    if (busPtr_) busPtr_->detach(participantId_);
    busPtr_ = nullptr;
    frameBus_ = nullptr;
    if (usbDevice_) usbDevice_->release(this);
    usbDevice_ = nullptr;
}

}  // namespace sim

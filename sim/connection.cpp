#include "connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "simulator.h"

namespace sim {

using simbus::HelloStatus;
using simbus::Kind;
using simbus::MsgType;

Connection::Connection(Simulator& simulator, int fd) : simulator_(simulator), fd_(fd) {}

Connection::~Connection() {
    shutdown();
    join();
    ::close(fd_);
}

void Connection::begin() {
    reader_ = std::thread([this] { readerLoop(); });
}

void Connection::shutdown() { ::shutdown(fd_, SHUT_RDWR); }

void Connection::join() {
    if (reader_.joinable()) reader_.join();
}

bool Connection::send(MsgType type, const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    return simbus::writeMessage(fd_, type, payload);
}

void Connection::readerLoop() {
    simbus::MessageReader reader(fd_);
    simbus::Message msg;
    while (reader.next(msg)) {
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
                send(MsgType::ControlReply, std::vector<uint8_t>(reply.begin(), reply.end()));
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
            default:  // unknown or not ours to receive: skipped
                break;
        }
    }
    leave();
    simulator_.connectionEnded(this);
}

void Connection::onHello(const simbus::Message& msg) {
    simbus::Reader r(msg.payload);
    const uint8_t version = r.u8();
    const uint8_t kindByte = r.u8();
    const uint8_t bus = r.u8();
    r.u8();
    const auto nameBytes = r.rest();
    if (!r.ok() || version != simbus::kProtocolVersion || joined_ ||
        kindByte >= static_cast<uint8_t>(Kind::Count)) {
        shutdown();  // not a client of this protocol, or out of step with it
        return;
    }
    const Kind kind = static_cast<Kind>(kindByte);
    std::string name(nameBytes.begin(), nameBytes.end());
    if (name.empty()) name = "participant";

    const auto admission = simulator_.admit(*this, kind, bus);
    if (admission.status != HelloStatus::Ok) {
        shutdown();
        return;
    }
    joined_ = true;
    usbDevice_ = admission.usbDevice;
    if (kind != Kind::GsUsb) {
        busPtr_ = &simulator_.bus(bus);
        participantId_ = busPtr_->attach(this, name);
    }
}

void Connection::onStart(const simbus::Message& msg) {
    simbus::Reader r(msg.payload);
    const uint32_t bitrate = r.u32();
    // A gs_usb host starts its channel through the adapter's mode request, not here.
    const bool ok = r.ok() && busPtr_ != nullptr && bitrate != 0;
    if (ok) busPtr_->start(participantId_, bitrate);
    send(MsgType::StartReply, {static_cast<uint8_t>(ok ? 0 : 1)});
}

void Connection::onFrame(const simbus::Message& msg) {
    if (!busPtr_ || unplugged_ || msg.payload.size() < simbus::kFrameRecordSize) return;
    simbus::Frame frame = simbus::decodeFrame(msg.payload.data());
    frame.len = std::min<uint8_t>(frame.len, 8);
    frame.timestampUs = 0;
    busPtr_->send(participantId_, frame);
}

void Connection::frameArrived(const simbus::Frame& frame) {
    if (unplugged_) return;
    std::vector<uint8_t> payload(simbus::kFrameRecordSize);
    simbus::encodeFrame(frame, payload.data());
    send(MsgType::Frame, payload);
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
    if (!r.ok()) return;
    if (!usbDevice_) {
        bulkOutReply(transferId, -1);
        return;
    }
    usbDevice_->bulkOut(transferId, bytes);
}

void Connection::onList() {
    simbus::Writer w;
    const size_t count = simulator_.busCount();
    w.u8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        UsbDevice* device = simulator_.usbDevice(i);
        w.u32(simulator_.bus(i).bitrate());
        w.u8(static_cast<uint8_t>(device ? device->state() : simbus::GsUsbState::Unplugged));
    }
    send(MsgType::ListReply, w.data());
}

void Connection::controlReply(int32_t result, const std::vector<uint8_t>& inData) {
    simbus::Writer w;
    w.i32(result).bytes(inData.data(), inData.size());
    send(MsgType::UsbControlReply, w.data());
}

void Connection::bulkOutReply(uint32_t transferId, int32_t bytesTaken) {
    simbus::Writer w;
    w.u32(transferId).i32(bytesTaken);
    send(MsgType::UsbBulkOutReply, w.data());
}

void Connection::bulkIn(const std::vector<uint8_t>& bytes) { send(MsgType::UsbBulkIn, bytes); }

void Connection::sendFaults(const simbus::FaultState& state) {
    unplugged_ = state.unplugged;
    simbus::Writer w;
    w.u8(state.unplugged ? 1 : 0);
    for (const auto& call : state.failingCalls) w.text(call).u8(0);
    send(MsgType::Faults, w.data());
}

void Connection::leave() {
    if (busPtr_) busPtr_->detach(participantId_);
    busPtr_ = nullptr;
    if (usbDevice_) usbDevice_->release(this);
    usbDevice_ = nullptr;
}

}  // namespace sim

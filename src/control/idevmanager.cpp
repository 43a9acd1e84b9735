/*
 * Keeps one state object, replaces it through the factory on every transition, and routes opening
 * and closing through it. The static library callbacks turn each frame into one record for the
 * installed message handler and one of two logs. They forward dictionary writes to the PDO
 * handler.
 */
#include "idevmanager.h"

#include <algorithm>
#include <mutex>

#include "controlmanager.h"
#include "createdevicestatefactory.h"
#include "framelog.h"
#include "isettings.h"
#include "sharedtables.h"

namespace {

// Shared by every instance and alive from before main to after the last callback: the joint
// library stops its threads when it is unloaded, before these go.
std::mutex handlerMutex;  // guards msgHandler
IMsgHandle* msgHandler = nullptr;
std::mutex pdoHandlerMutex;  // guards pdoHandler
IHandlePDOMsg* pdoHandler = nullptr;
FrameLog abortLog;
FrameLog generalLog;

constexpr int kDefaultDeviceType = REVADIDA_DEV_CANABLE;
constexpr int kDefaultBaudRate = REVADIDA_BAUD_1000K;

}  // namespace

IDevManager::IDevManager(QObject* parent) : IManager(parent) {
    // Registered so that stateChanged's enum argument can travel through queued connections.
    qRegisterMetaType<IDeviceState::State>();
}

bool IDevManager::init() {
    revadida_setSendDataCallBack(&IDevManager::onSendData);
    revadida_setReceiveDataCallBack(&IDevManager::onReceiveData);
    _revadida_setReceivePDOCallback(&IDevManager::onReceivePDO);

    // Deleting first lets init run again without leaking the previous state object; init always
    // starts in Close.
    delete state_;
    state_ = CreateDeviceStateFactory().create(this, IDeviceState::Close, this);

    const ISettings* settings = ControlManager::getInstance().getSettings();
    // Only the kind and bit rate come from the settings; the device index stays 0 until an open
    // succeeds.
    params_.devType = settings->value(Keys::Connect::DeviceType, kDefaultDeviceType).toInt();
    params_.baudRate = settings->value(Keys::Connect::BaundRate, kDefaultBaudRate).toInt();
    return true;
}

void IDevManager::uninit() {
    // The handlers are removed first, so no handler sees frames produced while the adapter is
    // released.
    setMsgHandle(nullptr);
    setHandlePDOMsg(nullptr);
    if (state_) state_->close();
}

void IDevManager::changeState(IDeviceState::State s) {
    if (state_ && state_->getState() == s) return;
    IDeviceState* next = CreateDeviceStateFactory().create(this, s, this);
    if (!next) return;
    delete state_;
    state_ = next;
    emit stateChanged(s);
}

bool IDevManager::open(const DeviceParam& param) {
    // Only the Close state's open can succeed; Open and Connected refuse, so nothing below runs.
    if (!state_ || !state_->open(param)) return false;
    ISettings* settings = ControlManager::getInstance().getSettings();
    settings->setValue(Keys::Connect::DeviceType, param.devType);
    settings->setValue(Keys::Connect::BaundRate, param.baudRate);
    params_ = param;
    // Mirrored into atomics so that other threads can read the index and bit rate without touching
    // params_.
    devIndex_.store(param.devIndex);
    baudRate_.store(param.baudRate);
    changeState(IDeviceState::Open);
    return true;
}

void IDevManager::close() {
    if (!state_) return;
    state_->close();
    // From Close this changes nothing: the state's close is empty and changeState returns early on
    // the same state.
    changeState(IDeviceState::Close);
}

void IDevManager::setMsgHandle(IMsgHandle* handler) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    msgHandler = handler;
}

void IDevManager::withHandlerLock(const std::function<void()>& action) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    action();
}

void IDevManager::setHandlePDOMsg(IHandlePDOMsg* handler) {
    std::lock_guard<std::mutex> lock(pdoHandlerMutex);
    pdoHandler = handler;
}

void IDevManager::takeErrorFrames(QList<CanMsgRecord>& out) { abortLog.takeAll(out); }

void IDevManager::takeLogFrames(QList<CanMsgRecord>& out) { generalLog.takeAll(out); }

void IDevManager::onSendData(quint8, const _revadida_CanMsg* msg) {
    // Direction 1 marks sent frames, 0 received ones.
    if (msg) logFrame(*msg, 1);
}

void IDevManager::onReceiveData(quint8, const _revadida_CanMsg* msg) {
    if (msg) logFrame(*msg, 0);
}

void IDevManager::onReceivePDO(quint16 index, quint8 subIndex, revadida_DataType type, void*) {
    // Held across the handler call, so clearing the handler waits for a running call to finish.
    std::lock_guard<std::mutex> lock(pdoHandlerMutex);
    if (pdoHandler) pdoHandler->handlePDOMsg(index, subIndex, type);
}

bool IDevManager::isSdoAbort(const _revadida_CanMsg& msg) {
    // Example: a standard frame 0x585 of length 8 with first byte 0x80 counts; the same frame with
    // length 0 does not.
    const quint32 function = msg.id & 0xFFFF;
    return !msg.extended && function >= 0x580 && function <= 0x67F && msg.len != 0 &&
           msg.data[0] == 0x80;
}

void IDevManager::logFrame(const _revadida_CanMsg& msg, quint8 direction) {
    CanMsgRecord record;
    record.time = QTime::currentTime();
    record.direction = direction;
    record.remote = msg.remote != 0;
    record.extended = msg.extended != 0;
    record.id = msg.id;
    // A length beyond 8 is a fault of the reporter; never read past the frame.
    record.data = QByteArray(reinterpret_cast<const char*>(msg.data),
                             std::min<int>(msg.len, sizeof msg.data));
    {
        // The handler sees the record before it is logged. The log's lock is taken only after this
        // lock is released.
        std::lock_guard<std::mutex> lock(handlerMutex);
        if (msgHandler) msgHandler->handleMsg(record);
    }
    (isSdoAbort(msg) ? abortLog : generalLog).append(record);
}

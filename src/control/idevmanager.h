// IDevManager: the program's connection to its CAN adapter. It keeps the adapter parameters and
// the device state (Close, Open, Connected), opens and closes the adapter through the joint
// library, and receives what the library reports back: every frame sent or received, which goes
// to the current working mode's frame handler and into one of two bounded frame logs (SDO aborts,
// everything else), and every write into the master's dictionary, which goes to the one PDO
// handler (the live plot). Its device index is the first argument of the program's drive calls.
//
// Threads: the state, open, close and changeState belong to the GUI thread, and stateChanged is
// emitted there. getDevIndex may be read from any thread. The frame and dictionary callbacks run
// on the library's receive thread, on the stack's timer thread or on whichever thread sends a
// frame or writes the master's dictionary.
// Locks (process-wide, shared by every instance): the handler lock guards the message handler
// and is held while it runs; the PDO-handler lock guards the PDO handler and is held while it
// runs; each frame log has its own. Order: handler lock, then PDO-handler lock (a message handler
// may write the master's dictionary, which calls the PDO callback on the same thread); a frame
// log's lock is taken with none of the others held. So once setMsgHandle or setHandlePDOMsg with
// nullptr has returned, no call into the old handler is in progress.
#pragma once

#include <QList>
#include <atomic>
#include <functional>

#include "canmsgrecord.h"
#include "deviceparam.h"
#include "idevicestate.h"
#include "ihandlepdomsg.h"
#include "imanager.h"
#include "imsghandle.h"
#include "revadida.h"

class IDevManager : public IManager {
    Q_OBJECT
public:
    explicit IDevManager(QObject* parent = nullptr);

    // Registers the frame and dictionary callbacks with the joint library, starts in Close with
    // the adapter kind and bit rate last used ("Connect/DeviceType", default 11;
    // "Connect/BaundRate", default 1000).
    bool init() override;
    // At exit: removes both handlers and releases the adapter when it is open; the state stays.
    void uninit() override;

    // GUI thread.
    DeviceParam getDeviceParam() const { return params_; }
    int getDevIndex() const { return devIndex_.load(); }
    // The bit rate (kbit/s) the adapter was last opened with; any thread.
    int getBaudRate() const { return baudRate_.load(); }
    // The current state; nullptr before init.
    IDeviceState* getDeviceState() const { return state_; }
    // Replaces the state object and emits stateChanged, unless the state is s already.
    void changeState(IDeviceState::State s);
    // Opens the adapter from Close; on success stores the kind and bit rate in the settings,
    // keeps the parameters and goes to Open. False, changing nothing, in any other case.
    bool open(const DeviceParam& param);
    // Releases the adapter when open and goes to Close.
    void close();

    // Any thread; nullptr removes the handler. Not owned.
    static void setMsgHandle(IMsgHandle* handler);
    // Runs action with the handler lock held, so that no message handler runs meanwhile (what
    // the handler uses can be exchanged between two frames). action must be short and must not
    // send frames, write the master's dictionary or install handlers.
    static void withHandlerLock(const std::function<void()>& action);
    static void setHandlePDOMsg(IHandlePDOMsg* handler);
    // Drain the SDO-abort log and the general log: out becomes their records, oldest first.
    static void takeErrorFrames(QList<CanMsgRecord>& out);
    static void takeLogFrames(QList<CanMsgRecord>& out);

    // The joint library's callbacks (the adapter index is not used).
    static void onSendData(quint8 devIndex, const _revadida_CanMsg* msg);
    static void onReceiveData(quint8 devIndex, const _revadida_CanMsg* msg);
    // The value is not passed on: the handler reads the dictionary itself when it needs to.
    static void onReceivePDO(quint16 index, quint8 subIndex, revadida_DataType type, void* value);

signals:
    void stateChanged(IDeviceState::State state);

private:
    // Builds the record, hands it to the message handler, then appends it to its log.
    static void logFrame(const _revadida_CanMsg& msg, quint8 direction);
    // An SDO abort in either direction: a standard frame on 0x580..0x67F with 0x80 first.
    static bool isSdoAbort(const _revadida_CanMsg& msg);

    IDeviceState* state_ = nullptr;  // owned (QObject child)
    DeviceParam params_;
    std::atomic<int> devIndex_{0};  // params_.devIndex, for readers on other threads
    std::atomic<int> baudRate_{0};  // params_.baudRate, likewise
};

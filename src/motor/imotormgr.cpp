/*
 * Keeps the current joint's node id in an atomic, the ids of the last scan, and the identity read
 * from the selected joint. A scan is handed to the scanner object, and its scanningFinished signal
 * replaces the list, lowers the pending count, publishes the list and selects the first id found
 * (or -1). The device manager's change to Close empties the list.
 */
#include "imotormgr.h"

#include <QMetaObject>
#include <cstring>

#include "controlmanager.h"
#include "currentjoint.h"
#include "idevmanager.h"
#include "ipdomanager.h"
#include "revadida.h"
#include "tarvo_log.h"

namespace {

constexpr int kTries = 3;
constexpr uint16_t kDateIndex = 0x2000;

IDevManager* devManager() { return ControlManager::getInstance().getDevManager(); }

IDeviceState::State deviceState() { return devManager()->getDeviceState()->getState(); }

// Only Connected is stepped back to Open; any other state stays, and setCurrentId then refuses the
// selection.
void leaveConnected() {
    if (deviceState() == IDeviceState::Connected) devManager()->changeState(IDeviceState::Open);
}

template <class Read>
bool tryRead(Read read) {
    // A call counts as done when it returns 0, so each object is asked at most kTries (3) times.
    for (int i = 0; i < kTries; ++i) {
        if (read() == 0) return true;
    }
    return false;
}

}  // namespace

IMotorMgr::IMotorMgr(QObject* parent) : IManager(parent) {
    qRegisterMetaType<IMotorMgr*>();
    qRegisterMetaType<QList<int>>();
}

IMotorMgr::~IMotorMgr() {
    // The scan in progress still posts to this object: let it end while the object is whole.
    scanner_.stop();
}

bool IMotorMgr::init() {
    connect(
        devManager(), &IDevManager::stateChanged, this,
        [this](IDeviceState::State state) {
            if (state == IDeviceState::Close) availableMotors_.clear();
        },
        Qt::DirectConnection);
    connect(
        this, &IMotorMgr::scanningFinished, this,
        [this](const QList<int>& ids) {
            availableMotors_ = ids;
            if (pendingScans_ > 0) --pendingScans_;
            emit availableMotorsUpdate(availableMotors_);
            // An empty scan gives -1, which setCurrentId treats as no joint: it only leaves
            // Connected.
            setCurrentId(ids.isEmpty() ? -1 : ids.first());
        },
        Qt::DirectConnection);
    return true;
}

void IMotorMgr::uninit() {
    // A scan reads the device manager: it must be over before that goes.
    scanner_.stop();
}

int IMotorMgr::getCurrentId() const { return currentId_.load(); }

void IMotorMgr::setCurrentId(int id) {
    leaveConnected();
    // In Open with id 5, the identity is read and the PDOs are reloaded; with -1 or 128, or in any
    // state but Open, nothing happens beyond leaving Connected.
    if (deviceState() != IDeviceState::Open || !isNodeId(id)) return;
    readMotorInfo(id);
    // readMotorInfo returns nothing, so the reload runs whether or not the identity was read.
    if (ControlManager::getInstance().getPDOManager()->reloadPDOConfig())
        devManager()->changeState(IDeviceState::Connected);
}

void IMotorMgr::startScanning() {
    // Counted before the state changes: whoever follows the state sees the scan running.
    ++pendingScans_;
    leaveConnected();
    // Queued when the scanner lives on another thread, so this returns at once; the IMotorMgr*
    // metatype registered in the constructor lets the argument cross.
    QMetaObject::invokeMethod(&scanner_, "scanMotors", Qt::AutoConnection, Q_ARG(IMotorMgr*, this));
}

template <class Read>
bool IMotorMgr::readWithRetries(Read read, const char* failureText) {
    if (tryRead(read)) return true;
    // The texts are marked with QT_TR_NOOP at the call and translated here.
    emit error(tr(failureText));
    return false;
}

void IMotorMgr::readMotorInfo(int id) {
    if (!isNodeId(id)) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "node id " << id << " is not a joint's";
        return;
    }
    // currentIdChanged fires only when the id really changes; the identity below is replaced only
    // after every required read succeeded.
    if (currentId_.exchange(id) != id) emit currentIdChanged(id);

    const auto dev = uint8_t(devManager()->getDevIndex());
    const auto node = uint8_t(id);
    using motorinfo::kTextBufferSize;
    uint32_t vendorId = 0;
    uint32_t productCode = 0;
    uint32_t date = 0;
    uint32_t serial = 0;
    uint32_t gearRaw = 0;
    char name[kTextBufferSize];
    char version[kTextBufferSize];
    // The library does not terminate a text; the buffer starts zeroed so that a shorter one ends.
    const auto readText = [dev, node](auto getter, char* buffer) {
        return [dev, node, getter, buffer] {
            std::memset(buffer, 0, kTextBufferSize);
            return getter(dev, node, buffer, driveTimeoutMs());
        };
    };

    if (!readWithRetries(
            [&] { return revadida_getVendorID(dev, node, &vendorId, driveTimeoutMs()); },
            QT_TR_NOOP("读取厂家id失败")))
        return;
    if (!readWithRetries(readText(revadida_getDeviceName, name), QT_TR_NOOP("读取设备名称失败")))
        return;
    if (!readWithRetries(
            [&] { return revadida_getProductCode(dev, node, &productCode, driveTimeoutMs()); },
            QT_TR_NOOP("读取产品号失败")))
        return;
    // An unreadable version is no reason to stop: it stays empty.
    if (!tryRead(readText(revadida_getSoftwareVersion, version)))
        std::memset(version, 0, kTextBufferSize);
    if (!readWithRetries(
            [&] {
                return revadida_readDirectory(dev, node, kDateIndex, 0, REVADIDA_UINT32, &date,
                                              driveTimeoutMs());
            },
            QT_TR_NOOP("读取日期失败")))
        return;
    if (!readWithRetries(
            [&] { return revadida_getSerialNumber(dev, node, &serial, driveTimeoutMs()); },
            QT_TR_NOOP("读取序列号失败")))
        return;
    if (!readWithRetries(
            [&] {
                return revadida_getGearRatioMotorRevolutions(dev, node, &gearRaw, driveTimeoutMs());
            },
            QT_TR_NOOP("读取减速比失败")))
        return;

    // All fields are written together at the end, so motorInfo_ never holds fields from two
    // different reads.
    motorInfo_.id = id;
    motorInfo_.vendorId = vendorId;
    motorInfo_.deviceName = motorinfo::latin1Text(name);
    motorInfo_.productCode = productCode;
    motorInfo_.softwareVersion = motorinfo::utf8Text(version);
    motorInfo_.serialNumber = motorinfo::serialNumberText(date, serial);
    motorInfo_.gearRatio = motorinfo::gearRatio(gearRaw);
}

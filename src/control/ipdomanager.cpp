/*
 * Holds the current working mode in a shared pointer guarded by mutex_ and passes the PDO calls to
 * it, looking the mode up on every call. setWorkingMode takes the device manager's frame handler
 * out before replacing the pointer and installs the new mode afterwards. Configuration changes
 * emit the signals that the views follow.
 */
#include "ipdomanager.h"

#include "idevmanager.h"
#include "tarvo_log.h"

IPDOManager::IPDOManager(QObject* parent) : IManager(parent) {
    // Registers the enum with Qt's meta-type system so workModeChanged can carry it over queued
    // connections.
    qRegisterMetaType<IWorkingMode::Mode>();
}

IPDOManager::~IPDOManager() {
    if (installed_) IDevManager::setMsgHandle(nullptr);
}

bool IPDOManager::init() {
    std::shared_ptr<IWorkingMode> master = IWorkingMode::create(this, IWorkingMode::Master);
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = std::move(master);
    return true;
}

std::shared_ptr<IWorkingMode> IPDOManager::getWorkingMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

bool IPDOManager::setWorkingMode(IWorkingMode::Mode m) {
    // Rejects values outside the enum range, including negative ones cast to Mode.
    if (m < 0 || m >= IWorkingMode::ModeCount) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "unknown working mode " << int(m);
        return false;
    }
    const std::shared_ptr<IWorkingMode> old = getWorkingMode();
    // Requesting the current mode again keeps its PDO table and emits nothing.
    if (old && old->getMode() == m) return true;

    const std::shared_ptr<IWorkingMode> next = IWorkingMode::create(this, m);
    // Once this returns no frame reaches the old mode any more.
    IDevManager::setMsgHandle(nullptr);
    installed_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mode_ = next;
    }
    IDevManager::setMsgHandle(next.get());
    installed_ = true;
    emit workModeChanged(m);
    return true;
}

bool IPDOManager::configPDO(int samplingPeriod, int trigerWay) {
    const std::shared_ptr<IWorkingMode> mode = getWorkingMode();
    // With no mode, for example before init, the result is false, but both signals are still
    // emitted.
    const bool configured = mode && mode->configPDO(samplingPeriod, trigerWay);
    emit pdoConfigUpdated();
    emit pdoInitialized();
    return configured;
}

bool IPDOManager::reloadPDOConfig() {
    return configPDO(IWorkingMode::storedSamplingPeriod(), IWorkingMode::storedTrigerWay());
}

bool IPDOManager::addPDO(const PDOMapping& mapping) {
    const std::shared_ptr<IWorkingMode> mode = getWorkingMode();
    if (!mode || !mode->addPDO(mapping)) return false;
    emit pdoConfigUpdated();
    return true;
}

bool IPDOManager::removePDO(int pdoNo) {
    const std::shared_ptr<IWorkingMode> mode = getWorkingMode();
    if (!mode) return false;
    // removePDO's result is not consulted, so this returns true for any PDO number once a mode
    // exists.
    mode->removePDO(pdoNo);
    emit pdoConfigUpdated();
    return true;
}

PDOMappings IPDOManager::getPDOMappings() const {
    const std::shared_ptr<IWorkingMode> mode = getWorkingMode();
    return mode ? mode->getPDOMappings() : PDOMappings();
}

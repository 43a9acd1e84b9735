/*
 * Implements the mode base: a factory table from mode number to subclass, and sampling settings
 * read once at construction and rewritten by configPDO. It also keeps a mutex-guarded table of PDO
 * mappings, checks mapping sizes against one frame and reports failures through the owner. addPDOs
 * checks every mapping, lets the subclass write them, and records them only when that succeeds.
 */
#include "iworkingmode.h"

#include <array>

#include "controlmanager.h"
#include "imanager.h"
#include "isdomanager.h"
#include "isettings.h"
#include "sharedtables.h"
#include "tarvo_log.h"
#include "workingmodeforcustom.h"
#include "workingmodeforlisten.h"
#include "workingmodeformaster.h"
#include "workingmodeformit.h"

namespace {

// A classic CAN frame carries at most 8 data bytes, so one PDO's mapped entries may total no more.
constexpr int kMaxPdoBytes = 8;

template <class T>
std::unique_ptr<IWorkingMode> make(QObject* owner) {
    return std::make_unique<T>(owner);
}

using Maker = std::unique_ptr<IWorkingMode> (*)(QObject*);
// By mode.
constexpr std::array<Maker, IWorkingMode::ModeCount> kMakers{
    &make<WorkingModeforMaster>, &make<WorkingModeForCustom>, &make<WorkingModeForListen>,
    &make<WorkingModeForMit>};
static_assert(kMakers.size() == IWorkingMode::ModeCount, "one maker per mode");

ISettings* settings() { return ControlManager::getInstance().getSettings(); }

void logError(const char* file, int line, const char* text) {
    LOG_Helper("app", tarvo::LogLevel::ERROR, file, line).getSS() << text;
}

}  // namespace

IWorkingMode::IWorkingMode(QObject* owner, Mode mode, QObject* parent)
    : QObject(parent),
      owner_(owner),
      mode_(mode),
      trigerWay_(storedTrigerWay()),
      samplingPeriod_(storedSamplingPeriod()) {}

std::unique_ptr<IWorkingMode> IWorkingMode::create(QObject* owner, int mode) {
    // For example, -1 or 4 (ModeCount) gives nullptr instead of indexing past the table.
    if (mode < 0 || mode >= ModeCount) return nullptr;
    return kMakers[size_t(mode)](owner);
}

void IWorkingMode::handleMsg(const CanMsgRecord&) {}

bool IWorkingMode::configPDO(int samplingPeriod, int trigerWay) {
    settings()->setValue(Keys::PDO::SamplingPeriod, samplingPeriod);
    settings()->setValue(Keys::PDO::TrigerWay, trigerWay);
    // The settings are written before the atomics, then init() applies the new values. The
    // settings stay changed even when init fails.
    samplingPeriod_.store(samplingPeriod);
    trigerWay_.store(trigerWay);
    return init();
}

PDOMappings IWorkingMode::getPDOMappings() const {
    std::lock_guard<std::mutex> lock(mappingMutex_);
    return mappings_;
}

bool IWorkingMode::addPDOs(const QList<PDOMapping>& mappings) {
    for (const PDOMapping& mapping : mappings) {
        if (!checkMapping(mapping)) return false;
    }
    if (!setupPDOs(mappings)) return false;
    storeMappings(mappings);
    return true;
}

bool IWorkingMode::addPDO(const PDOMapping& mapping) { return addPDOs({mapping}); }

bool IWorkingMode::removePDO(const int& pdoNo) {
    disablePDO(pdoNo);
    std::lock_guard<std::mutex> lock(mappingMutex_);
    mappings_.remove(pdoNo);
    return true;
}

void IWorkingMode::storeMappings(const QList<PDOMapping>& mappings) {
    std::lock_guard<std::mutex> lock(mappingMutex_);
    for (const PDOMapping& mapping : mappings) mappings_[mapping.pdoNo] = mapping.entries;
}

void IWorkingMode::clearMappings() {
    std::lock_guard<std::mutex> lock(mappingMutex_);
    mappings_.clear();
}

bool IWorkingMode::checkMapping(const PDOMapping& mapping) {
    if (mapping.pdoNo < 0 || mapping.pdoNo >= kPdoCount) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "invalid pdo number " << mapping.pdoNo;
        return false;
    }
    int bytes = 0;
    bool known = true;
    for (const PDOMapEntry& entry : mapping.entries) {
        const int size = dataTypeSize(entry.dataType);
        // A size of 0 marks the type unknown. For example, entries of 4 and 4 bytes total 8 and
        // pass, while adding a 2-byte entry gives 10 and fails. An empty entry list totals 0 and
        // fails.
        known = known && size > 0;
        bytes += size;
    }
    if (!known || bytes < 1 || bytes > kMaxPdoBytes) {
        logError(__FILE__, __LINE__, "invalid map size");
        return false;
    }
    return true;
}

int IWorkingMode::dataTypeSize(int dataType) { return ISDOManager::dataTypeSize(dataType); }

int IWorkingMode::storedTrigerWay() {
    return settings()->value(Keys::PDO::TrigerWay, kDefaultTrigerWay).toInt();
}

int IWorkingMode::storedSamplingPeriod() {
    return settings()->value(Keys::PDO::SamplingPeriod, kDefaultSamplingPeriodMs).toInt();
}

bool IWorkingMode::fail(const char* file, int line, const char* logText,
                        const QString& errorText) const {
    logError(file, line, logText);
    // qobject_cast gives nullptr when owner_ is null or not an IManager, so the failure is then
    // only logged.
    if (auto* manager = qobject_cast<IManager*>(owner_)) emit manager->error(errorText);
    return false;
}

#include "workingmodeformaster.h"

#include "pdosetup.h"
#include "revadida.h"
#include "workingmodeforcustom.h"

namespace {

// The PDO number of the master's own set-points.
constexpr int kSetpointPdo = 3;

}  // namespace

WorkingModeforMaster::WorkingModeforMaster(QObject* owner, QObject* parent)
    : IWorkingMode(owner, Master, parent) {}

QString WorkingModeforMaster::name() const { return tr("主站模式"); }

bool WorkingModeforMaster::init() {
    for (int pdoNo = 0; pdoNo < kPdoCount; ++pdoNo) removePDO(pdoNo);
    // Logged when it fails; the set-up below reports an unreachable joint itself.
    pdosetup::invalidateTPDO(kSetpointPdo);

    QList<PDOMapping> mappings{
        {0, {{0x6064, 0, REVADIDA_INT32}, {0x606C, 0, REVADIDA_INT32}}},
        {1,
         {{0x6077, 0, REVADIDA_INT16}, {0x6062, 0, REVADIDA_INT32}, {0x6041, 0, REVADIDA_UINT16}}},
        // The motor temperature is signed: joints run below freezing.
        {2,
         {{0x6079, 0, REVADIDA_UINT32}, {0x2016, 1, REVADIDA_INT8}, {0x603F, 0, REVADIDA_UINT16}}},
    };
    {
        // Reads the sampling keys that configPDO has just stored.
        WorkingModeForCustom custom(getOwner());
        if (!custom.addPDOs(mappings))
            return fail(__FILE__, __LINE__, "failed to config pdo",
                        tr("主站模式初始化失败，配置pdo失败!"));
    }
    // Objects of the master's own dictionary only, so the 8-byte limit does not apply.
    mappings.append(
        {kSetpointPdo,
         {{0x607A, 0, REVADIDA_INT32}, {0x60FF, 0, REVADIDA_INT32}, {0x6071, 0, REVADIDA_INT16}}});
    storeMappings(mappings);
    return true;
}

bool WorkingModeforMaster::setupPDOs(const QList<PDOMapping>&) { return false; }

bool WorkingModeforMaster::disablePDO(const int&) { return false; }

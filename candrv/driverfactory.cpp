/*
 * Maps an adapter kind to a new backend object, one fresh instance per call; any kind outside the
 * switch falls through to one error line and an empty pointer.
 */
#include "driverfactory.h"

#include "candrvlog.h"
#include "driverforcan.h"
#include "driverforcanable.h"
#include "driverforzlg.h"

namespace candrv {

std::shared_ptr<IDriver> DriverFactory::createDriver(candrv_DevType type) {
    switch (type) {
        case CANDRV_DEV_CANABLE:
            return std::make_shared<DriverForCanable>();
        case CANDRV_DEV_ZLG:
            return std::make_shared<DriverForZlg>();
        case CANDRV_DEV_CONTROLCAN:
            return std::make_shared<DriverForCan>();
    }
    CANDRV_LOG(ERROR) << "error type!";
    return nullptr;
}

}  // namespace candrv

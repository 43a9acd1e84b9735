// Creates the backend for an adapter kind. Called by candrv_initDLL.
#pragma once

#include <memory>

#include "candrvidriver.h"

namespace candrv {

class DriverFactory {
public:
    // Empty (and an error line "error type!") for a kind other than 4, 11 and 42.
    static std::shared_ptr<IDriver> createDriver(candrv_DevType type);
};

}  // namespace candrv

// The list of CANable adapters found on the USB bus. Called under the API mutex of vk_canable.
#pragma once

#include <memory>

#include "iinterface.h"

namespace canable {

class IDriver {
public:
    virtual ~IDriver() = default;
    // Rebuilds the interface list from a USB scan.
    virtual int rescan() = 0;
    // Empty when index is beyond the list.
    virtual std::shared_ptr<IInterface> interfaceAt(unsigned index) = 0;
};

}  // namespace canable

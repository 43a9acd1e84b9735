// The gs_usb adapters of one USB scan, in scan order (real adapters, then simulated ones).
// Called under the API mutex of vk_canable.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "idriver.h"

namespace canable {

class DriverForGsUsb : public IDriver {
public:
    int rescan() override;
    std::shared_ptr<IInterface> interfaceAt(unsigned index) override;

    // The first interface whose name is text; empty when none.
    std::shared_ptr<IInterface> interfaceByName(const std::string& text);

private:
    std::vector<std::shared_ptr<IInterface>> interfaces_;
};

}  // namespace canable

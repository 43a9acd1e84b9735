// Synchronous SDO transfers of a Director: the device lock, the adapter, then one transfer.
#include "director.h"
#include "mastersdoclient.h"

namespace revadida {

int Director::readObject(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t dataType,
                         void* value, uint32_t size, uint32_t timeoutMs) {
    std::lock_guard<std::mutex> lock(_devMutex);
    if (!address()) return kNotOpen;
    return _readSDOHelper(devIndex_, nodeId, index, subIndex, value, dataType, size, timeoutMs);
}

int Director::writeObject(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t dataType,
                          const void* value, uint32_t size, uint32_t timeoutMs) {
    std::lock_guard<std::mutex> lock(_devMutex);
    if (!address()) return kNotOpen;
    return _writeSDOHelper(devIndex_, nodeId, index, subIndex, value, dataType, size, timeoutMs);
}

}  // namespace revadida

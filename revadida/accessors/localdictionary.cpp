/*
 * Maps the local accessors onto the stack's dictionary calls on the master's object
 * TestMaster_Data, in host byte order. Reads check the entry's access rights; writes skip that
 * check. A zero result from the stack becomes kOk, and any other result or any exception becomes
 * the refusal code of that direction.
 */
#include "localdictionary.h"

#include "canopen.h"
#include "objectaccess.h"

namespace revadida::accessors {

namespace {
constexpr uint8_t kCheckAccess = 1;
constexpr uint8_t kNoAccessCheck = 0;
constexpr uint8_t kHostOrder = 0;
}  // namespace

int readLocal(uint16_t index, uint8_t subIndex, void* value, uint32_t size) noexcept {
    try {
        uint8_t dataType = 0;
        // size goes in as the capacity of value, and the dataType the stack reports back is not
        // used.
        return _getODentry(&TestMaster_Data, index, subIndex, value, &size, &dataType, kCheckAccess,
                           kHostOrder) == 0
                   ? kOk
                   : kLocalReadRefused;
    } catch (...) {
        return kLocalReadRefused;
    }
}

int writeLocal(uint16_t index, uint8_t subIndex, const void* value, uint32_t size) noexcept {
    try {
        return _setODentry(&TestMaster_Data, index, subIndex, value, &size, kNoAccessCheck,
                           kHostOrder) == 0
                   ? kOk
                   : kLocalWriteRefused;
    } catch (...) {
        // Only a callback of the host program can throw here; the write is not reported as done.
        return kLocalWriteRefused;
    }
}

}  // namespace revadida::accessors

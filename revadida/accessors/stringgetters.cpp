// The string getters of a joint's device name, hardware and software version.
#include "objectaccess.h"
#include "revadida.h"

using namespace revadida;

namespace {

// The caller's buffer holds 64 bytes: the joint's text fills it from the start and the transfer
// zeroes the rest of the 64 bytes, so a shorter text ends with a zero byte; a longer text is not
// taken (the read runs into its time-out). Nothing is written beyond the 64 bytes.
int getString(uint8_t devIndex, uint8_t nodeId, uint16_t index, char* buffer,
              uint32_t timeoutMs) noexcept {
    if (buffer == nullptr) return kFailed;
    try {
        return readString(devIndex, nodeId, index, buffer, timeoutMs);
    } catch (...) {
        return kFailed;
    }
}

}  // namespace

extern "C" {

#define REVADIDA_DEFINE_COMM_STRING(name, index)                                   \
    REVADIDA_DEFINE_Get(name, char, REVADIDA_REMOTE_NODE, REVADIDA_REMOTE_TIMEOUT, \
                        (getString(devIndex, nodeId, index, value, timeoutMs)), ())

REVADIDA_COMM_STRING(REVADIDA_DEFINE_COMM_STRING)

}  // extern "C"

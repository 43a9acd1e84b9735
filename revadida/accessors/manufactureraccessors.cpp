// The exports of a joint's manufacturer objects (manufacturertable.h).
#include "remoteaccess.h"
#include "revadida.h"

using namespace revadida::accessors;

extern "C" {

// Every manufacturer row is one fixed index and subindex on the joint. Its getter and setter take
// the node parameters and the time-out and run one SDO transfer of that address.
#define REVADIDA_DEFINE_MANUFACTURER(name, index, subIndex, T, dir)                            \
    REVADIDA_DEFINE_##dir(name, T, REVADIDA_REMOTE_NODE, REVADIDA_REMOTE_TIMEOUT,              \
                          (getRemote<T>(devIndex, nodeId, index, subIndex, value, timeoutMs)), \
                          (setRemote<T>(devIndex, nodeId, index, subIndex, value, timeoutMs)))

REVADIDA_MANUFACTURER_PLAIN(REVADIDA_DEFINE_MANUFACTURER)

}  // extern "C"

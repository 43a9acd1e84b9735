// The exports of a joint's drive-profile objects (profiletable.h), the option and mode
// accessors included.
#include "remoteaccess.h"
#include "revadida.h"

using namespace revadida::accessors;

extern "C" {

// Plain profile rows work like the plain communication rows: one fixed index and subindex for each
// export.
#define REVADIDA_DEFINE_PROFILE_PLAIN(name, index, subIndex, T, dir)                           \
    REVADIDA_DEFINE_##dir(name, T, REVADIDA_REMOTE_NODE, REVADIDA_REMOTE_TIMEOUT,              \
                          (getRemote<T>(devIndex, nodeId, index, subIndex, value, timeoutMs)), \
                          (setRemote<T>(devIndex, nodeId, index, subIndex, value, timeoutMs)))
// Enum rows export the 32-bit enumeration E, while the transfer moves Wire at subindex 0.
// getRemoteEnum widens a read with its sign; setRemoteEnum refuses a value outside Wire's range
// before anything is sent.
#define REVADIDA_DEFINE_PROFILE_ENUM(name, index, Wire, E, dir)                             \
    REVADIDA_DEFINE_##dir(name, E, REVADIDA_REMOTE_NODE, REVADIDA_REMOTE_TIMEOUT,           \
                          (getRemoteEnum<Wire>(devIndex, nodeId, index, value, timeoutMs)), \
                          (setRemoteEnum<Wire>(devIndex, nodeId, index, value, timeoutMs)))

REVADIDA_PROFILE_PLAIN(REVADIDA_DEFINE_PROFILE_PLAIN)
REVADIDA_PROFILE_ENUM(REVADIDA_DEFINE_PROFILE_ENUM)

}  // extern "C"

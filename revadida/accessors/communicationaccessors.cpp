// The exports of a joint's communication objects (communicationtable.h); the three string
// getters are in stringgetters.cpp.
#include "objectaddress.h"
#include "remoteaccess.h"
#include "revadida.h"

using namespace revadida::accessors;

extern "C" {

// Each row of the plain list names one fixed index and subindex. The row's dir token is pasted
// onto REVADIDA_DEFINE_ to pick the defining macro, which gets both bodies. The bodies use
// devIndex, nodeId, value and timeoutMs by name, so these must stay the parameter names of the
// generated exports.
#define REVADIDA_DEFINE_COMM_PLAIN(name, index, subIndex, T, dir)                              \
    REVADIDA_DEFINE_##dir(name, T, REVADIDA_REMOTE_NODE, REVADIDA_REMOTE_TIMEOUT,              \
                          (getRemote<T>(devIndex, nodeId, index, subIndex, value, timeoutMs)), \
                          (setRemote<T>(devIndex, nodeId, index, subIndex, value, timeoutMs)))
// The caller's subindex goes to the joint unchanged, so subindex 0 addresses the entry count:
// getErrorField with 0 reads 0x1003 subindex 0.
#define REVADIDA_DEFINE_COMM_SUBINDEX(name, index, T, dir)                                     \
    REVADIDA_DEFINE_##dir(name, T, REVADIDA_REMOTE_BY_SUBINDEX, REVADIDA_REMOTE_TIMEOUT,       \
                          (getRemote<T>(devIndex, nodeId, index, subIndex, value, timeoutMs)), \
                          (setRemote<T>(devIndex, nodeId, index, subIndex, value, timeoutMs)))
// The channel argument is added to the row's base with 16-bit wrap: TPDO channel 3 of 0x1800 is
// 0x1803, and channel 0xFFFF of 0x1400 is 0x13FF.
#define REVADIDA_DEFINE_COMM_CHANNEL(name, base, subIndex, T, dir)                                 \
    REVADIDA_DEFINE_##dir(                                                                         \
        name, T, REVADIDA_REMOTE_BY_CHANNEL, REVADIDA_REMOTE_TIMEOUT,                              \
        (getRemote<T>(devIndex, nodeId, channelIndex(base, channel), subIndex, value, timeoutMs)), \
        (setRemote<T>(devIndex, nodeId, channelIndex(base, channel), subIndex, value, timeoutMs)))
// Entries count from 0 and become subindex entry + 1 of the channel's index, so entry 255 wraps to
// subindex 0.
#define REVADIDA_DEFINE_COMM_MAPPING(name, base, T, dir)                                \
    REVADIDA_DEFINE_##dir(name, T, REVADIDA_REMOTE_BY_MAPPING, REVADIDA_REMOTE_TIMEOUT, \
                          (getRemote<T>(devIndex, nodeId, channelIndex(base, channel),  \
                                        elementSubIndex(entry), value, timeoutMs)),     \
                          (setRemote<T>(devIndex, nodeId, channelIndex(base, channel),  \
                                        elementSubIndex(entry), value, timeoutMs)))

REVADIDA_COMM_PLAIN(REVADIDA_DEFINE_COMM_PLAIN)
REVADIDA_COMM_SUBINDEX(REVADIDA_DEFINE_COMM_SUBINDEX)
REVADIDA_COMM_CHANNEL(REVADIDA_DEFINE_COMM_CHANNEL)
REVADIDA_COMM_MAPPING(REVADIDA_DEFINE_COMM_MAPPING)

}  // extern "C"

// mastersdoclient.h - one SDO transfer through the master's single client, without the device lock.
//
// The caller holds _devMutex and has made its adapter the stack's current one (Director), so
// transfers of every thread and adapter run one at a time. Each single call into the stack is
// made inside the stack critical section; the wait for the answer is not.
// The receive threads ask acceptSdoAnswer() (inside the stack critical section) before they
// dispatch a frame, so that a late answer of an abandoned transfer, or one from another adapter,
// is never taken for the answer of the transfer in progress. A transfer that runs out of time is
// aborted on the bus (0x05040000) and the answer its server still owes is counted: no request goes
// to that server while such an answer can still come within its margin (docs/sdo-timeouts.md);
// the wait for that counts against the next call's own time-out. A transfer that the server
// aborts ends at once.
#pragma once

#include <cstdint>

#include "objectaccess.h"

struct CO_CanFrame;

namespace revadida {

// Points the client entry 0x1280 at nodeId. 0, or 6 when the dictionary refused a write.
int _setNodeID(uint8_t nodeId);

// Reads up to size bytes into value; bytes not received are zeroed. Status 0, 6, 7, 254, 255,
// and 100 for node 0 or a node id above 127 (nothing is sent).
int _readSDOHelper(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex, void* value,
                   uint8_t dataType, uint32_t size, uint32_t timeoutMs);
// Writes size bytes from value. Status 0, 6, 8, 100 (node id as above), 254, 255.
int _writeSDOHelper(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                    const void* value, uint8_t dataType, uint32_t size, uint32_t timeoutMs);

// The write of a value of type T (profile sequences run several under one lock).
template <class T>
int writeSDO(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex, T value,
             uint32_t timeoutMs) {
    return _writeSDOHelper(devIndex, nodeId, index, subIndex, &value, TypeCode<T>::value, sizeof(T),
                           timeoutMs);
}

// Called for every frame the stack handed to an adapter, after the send callback saw it (inside
// the stack critical section): the send time of a transfer's latest request.
void noteSentFrame(uint8_t devIndex, uint16_t cobId);

// false when frame is an SDO answer that does not belong to the transfer in progress, or is a
// stale answer that its server owed to a request that timed out.
bool acceptSdoAnswer(uint8_t devIndex, const CO_CanFrame& frame);

}  // namespace revadida

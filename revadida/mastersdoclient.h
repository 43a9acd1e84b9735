// mastersdoclient.h - one SDO transfer through the master's single client, without the device lock.
//
// The caller holds _devMutex and has made its adapter the stack's current one (Director), so
// transfers of every thread and adapter run one at a time. Each single call into the stack is
// made inside the stack critical section; the wait for the answer is not.
// Every request that may have reached a server (handed to the adapter, or a hand-over that may
// have moved) is kept per server (adapter, node id; answerledger.h) until its answer, or a later
// request's, comes. The receive threads ask sdoFrameForStack() (inside the stack critical
// section) which frame to dispatch. A call whose first request could be answered by an owed one
// asks the server for a marker first, and a call to a server that lately sent frames nothing
// asked for has a marker follow its first request (sdoexchange.h); the waits for them count
// against the call's own time-out. A transfer that runs out of time is aborted on the bus
// (0x05040000); one that the server or the stack aborts, or whose request's answer was lost,
// ends at once.
#pragma once

#include <cstdint>

#include "objectaccess.h"

struct CO_CanFrame;

namespace revadida {

// Points the client entry 0x1280 at nodeId. 0, or 6 when the dictionary refused a write.
int _setNodeID(uint8_t nodeId);

// Reads up to size bytes into value, written only with status 0; bytes not received are zeroed.
// Status 0, 6, 7, 254, 255, and 100 for node 0 or a node id above 127 (nothing is sent).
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

// Called for every frame the stack handed to an adapter, after the send callback saw it, and for
// every frame whose hand-over failed in a way that may still have put it on the bus, inside the
// stack critical section: a request of the transfer in progress is owed an answer from then on.
// What adapters owe stays across a close and a new open of the same device index.
void noteRequestFrame(uint8_t devIndex, const CO_CanFrame& frame);

// Called when the adapter devIndex was closed (its receive thread joined), inside the stack
// critical section.
void adapterClosed(uint8_t devIndex);

// The frame the stack is to dispatch for frame, received through devIndex (null: none). Frames
// other than SDO answers pass unchanged. Of the SDO answers, only the answer to the latest
// request of the transfer in progress reaches the stack, and no earlier request still owed could
// claim it (answerledger.h): an answer of an abandoned transfer, one from another adapter, one
// that fits no request and a marker's answer never complete it. When a marker confirms the
// transfer's first request, its answer brings the stack the frame it confirmed instead. A frame
// shorter than 8 bytes reaches the stack only from the server of the transfer in progress.
const CO_CanFrame* sdoFrameForStack(uint8_t devIndex, const CO_CanFrame& frame);

}  // namespace revadida

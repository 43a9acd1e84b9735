// mastersdoclient.h - one SDO transfer through the master's single client, without the device lock.
//
// The caller holds _devMutex and has made its adapter the stack's current one (Director), so
// transfers of every thread and adapter run one at a time. Each single call into the stack is
// made inside the stack critical section; the wait for the answer is not.
// Every request that may have reached a server (handed to the adapter, or a hand-over that may
// have moved), and every request another client put on the server's channel, is kept per server
// (adapter, node id; answerledger.h) until its answer comes or it is settled. The receive threads
// ask sdoFrameForStack() (inside the stack critical section) which frame to dispatch. A call
// whose first request's answer an earlier frame could stand in the way of asks the server for a
// marker first (sdoexchange.h); it counts against the call's own time-out. A transfer that runs
// out of time is aborted on the bus (0x05040000); one that the server or the stack aborts ends at
// once. Whether a transfer ended in time follows the moment the receive thread handed the stack
// the frame that ended it (sdoFrameForStack() notes it), not the moment its caller got to look.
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

// Called for every frame the stack or the raw exports handed to an adapter, after the send
// callback saw it, and for every frame whose hand-over failed in a way that may still have put it
// on the bus, inside the stack critical section: a request to a node's SDO server is owed an
// answer from then on (the transfer in progress's, or another client's). What adapters owe stays
// across a close and a new open of the same device index.
void noteRequestFrame(uint8_t devIndex, const CO_CanFrame& frame);

// Whether frame goes to the SDO server of a node (its request identifier); which one.
bool isRequestToNode(const CO_CanFrame& frame, uint8_t& nodeId);

// Called for a request to a node's SDO server that the raw exports handed to the adapter devIndex
// (or whose hand-over may have moved), inside the stack critical section: it is another client's
// request for the SDO client, whatever transfer is in progress, on the bus in the order of the
// library's own hand-overs.
void noteRawRequest(uint8_t devIndex, const CO_CanFrame& frame);

// Called when the adapter devIndex was closed (its receive thread joined), inside the stack
// critical section.
void adapterClosed(uint8_t devIndex);

// The frame the stack is to dispatch for frame, received through devIndex (null: none). Frames
// other than SDO answers pass unchanged; a request of another client to a node's SDO server is
// noted first. Of the SDO answers, only the answer to the latest request of the transfer in
// progress reaches the stack, and only when nothing else pending could have sent it, or, for a
// read, nothing but other clients' reads of its object heard after its request (answerledger.h):
// an answer of an abandoned transfer, one from another adapter, a copy or a repeat, and a marker's
// answer never complete it. A frame shorter than 8 bytes reaches the stack only from the server of
// the transfer in progress. The moment a frame of the transfer reaches the stack is noted: it is
// when the transfer ended, if that frame ended it.
const CO_CanFrame* sdoFrameForStack(uint8_t devIndex, const CO_CanFrame& frame);

}  // namespace revadida

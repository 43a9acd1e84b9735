// The aborted markers of a row of revadida_sdo_faults: the joint's aborts that answer the markers
// the library sends before its calls' requests, counted from the library's own send and receive
// callbacks. Of the markers, the probes (uploads of sub-index 0 of an index of the reserved range
// 0xC000 to 0xFFFF, which no device has) are aborted as a rule; the objects of the pool (the device
// type, the error register, entries of the identity object) are answered.
//
// How: the send callback shows each request the library hands over to the joint; an initiate
// upload of another object than the one the row's calls name is a marker (a call's request names
// its own object, and a marker never does), and a probe where it asks for sub-index 0 of the
// reserved range. The receive callback shows the other clients' requests
// to the joint and every frame from the joint's answer identifier. The joint answers the requests
// it heard in the order they were on the bus, so each of its initiate answers and aborts is paired
// with the earliest unpaired request of the object it names, in the order the callbacks saw them;
// an abort paired with a marker is an aborted marker. An answer seen before the send callback of
// its request (the two callbacks run on different threads) waits for that request. Answers lost
// (a silent joint) leave their requests unpaired: they mislead only where the library and another
// client ask for the same object, which markers no longer do once the library has heard it asked.
#pragma once

#include <chrono>
#include <cstdint>

#include "revadida.h"

namespace markeraborts {

// The first index of the reserved range whose sub-index 0 the library's probes ask for (to
// 0xFFFF).
constexpr uint16_t kProbeIndexFirst = 0xC000;

// From now on pairs the requests to joint and its answers; the row's calls name index:subIndex.
void watch(uint8_t joint, uint16_t index, uint8_t subIndex);
// Markers the library sent, and of them those the joint aborted, since watch(); and the same of
// its probes alone.
struct Counts {
    long markers = 0;  // probes among them
    long aborted = 0;
    long probes = 0;
    long abortedProbes = 0;
};
Counts counts();
// Waits until the library has heard n requests of other clients to the joint since watch(), at
// most most; whether it has.
bool waitHeardFromOthers(long n, std::chrono::milliseconds most);

// To be called from the library's send and receive callbacks.
void sent(uint8_t devIndex, const _revadida_CanMsg* frame);
void received(uint8_t devIndex, const _revadida_CanMsg* frame);

}  // namespace markeraborts

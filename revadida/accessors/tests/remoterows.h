// remoterows.h - the table test of the remote accessors: a row names an object (index or base
// index, subindex, value type code) and its getter and setter; checkRows() runs every row
// against a simulated joint and checks the SDO request on the bus, the status, and the value
// against the library's generic object access. Used from the test thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "valuecodes.h"

namespace accessortest {

// Time-out of the calls that the joint answers: generous, so that a loaded machine (sanitizers,
// parallel tests, two cores) never turns a slow answer into a failure; 300 ms was seen missed
// under the thread sanitizer. A call only waits that long when the joint does not answer.
constexpr uint32_t kAnswerMs = 1000;

// An accessor with its channel, entry or subindex argument given at call time (a, b); code is
// the type code of the accessor's own value type, 0 where the object has no such accessor.
struct RemoteGetter {
    uint8_t code = 0;
    std::function<int(uint8_t dev, uint8_t node, unsigned a, unsigned b, void* value,
                      uint32_t timeoutMs)>
        call;
};
struct RemoteSetter {
    uint8_t code = 0;
    std::function<int(uint8_t dev, uint8_t node, unsigned a, unsigned b, const void* value,
                      uint32_t timeoutMs)>
        call;
};

template <class T>
RemoteGetter bindGet(int (*fn)(uint8_t, uint8_t, T*, uint32_t)) {
    return {CodeOf<T>::value, [fn](uint8_t d, uint8_t n, unsigned, unsigned, void* v, uint32_t t) {
                return fn(d, n, static_cast<T*>(v), t);
            }};
}
template <class T>
RemoteGetter bindGet(int (*fn)(uint8_t, uint8_t, uint16_t, T*, uint32_t)) {
    return {CodeOf<T>::value,
            [fn](uint8_t d, uint8_t n, unsigned a, unsigned, void* v, uint32_t t) {
                return fn(d, n, uint16_t(a), static_cast<T*>(v), t);
            }};
}
template <class T>
RemoteGetter bindGet(int (*fn)(uint8_t, uint8_t, uint16_t, uint8_t, T*, uint32_t)) {
    return {CodeOf<T>::value,
            [fn](uint8_t d, uint8_t n, unsigned a, unsigned b, void* v, uint32_t t) {
                return fn(d, n, uint16_t(a), uint8_t(b), static_cast<T*>(v), t);
            }};
}
template <class T>
RemoteGetter bindGet(int (*fn)(uint8_t, uint8_t, uint8_t, T*, uint32_t)) {
    return {CodeOf<T>::value,
            [fn](uint8_t d, uint8_t n, unsigned a, unsigned, void* v, uint32_t t) {
                return fn(d, n, uint8_t(a), static_cast<T*>(v), t);
            }};
}
template <class T>
RemoteSetter bindSet(int (*fn)(uint8_t, uint8_t, T, uint32_t)) {
    return {CodeOf<T>::value, [fn](uint8_t d, uint8_t n, unsigned, unsigned, const void* v,
                                   uint32_t t) { return fn(d, n, load<T>(v), t); }};
}
template <class T>
RemoteSetter bindSet(int (*fn)(uint8_t, uint8_t, uint16_t, T, uint32_t)) {
    return {CodeOf<T>::value, [fn](uint8_t d, uint8_t n, unsigned a, unsigned, const void* v,
                                   uint32_t t) { return fn(d, n, uint16_t(a), load<T>(v), t); }};
}
template <class T>
RemoteSetter bindSet(int (*fn)(uint8_t, uint8_t, uint16_t, uint8_t, T, uint32_t)) {
    return {CodeOf<T>::value,
            [fn](uint8_t d, uint8_t n, unsigned a, unsigned b, const void* v, uint32_t t) {
                return fn(d, n, uint16_t(a), uint8_t(b), load<T>(v), t);
            }};
}
template <class T>
RemoteSetter bindSet(int (*fn)(uint8_t, uint8_t, uint8_t, T, uint32_t)) {
    return {CodeOf<T>::value, [fn](uint8_t d, uint8_t n, unsigned a, unsigned, const void* v,
                                   uint32_t t) { return fn(d, n, uint8_t(a), load<T>(v), t); }};
}

enum RemoteShape { kPlain, kChannel, kMapping, kSubIndex };

// index is the base index of channel and mapping rows; subIndex is unused by mapping rows
// (entry + 1) and subindex rows (the argument).
struct RemoteRow {
    RemoteShape shape;
    uint16_t index;
    uint8_t subIndex;
    uint8_t code;
    RemoteGetter get;
    RemoteSetter set;
};

constexpr uint32_t objectKey(uint16_t index, uint8_t subIndex) {
    return (uint32_t(index) << 8) | subIndex;
}

// What the simulated joint does with some objects (keys of objectKey).
struct JointBehaviour {
    std::set<uint32_t> keepValue;        // commands and identity: written with the value read
    std::set<uint32_t> changesByItself;  // measured values: two reads may differ
};

// Runs every row on the joint nodeId: each getter and setter at the first and last element that
// the joint holds (channels 0 and 3, entries 0 and 7, subindexes 1 and 4). A setter writes a
// test pattern (or the value read, for keepValue objects), must end as the generic write of
// the same bytes does, and a value it wrote must read back; the joint is restored afterwards.
void checkRows(const std::vector<RemoteRow>& rows, uint8_t nodeId, const JointBehaviour& joint);
// Every accessor with a device index that was never opened: 1, no frame, variable untouched.
void checkClosedDevice(const std::vector<RemoteRow>& rows);

}  // namespace accessortest

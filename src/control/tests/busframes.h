// What the tests hear on the simulated bus itself, as another participant of bus 0: the frames
// the program put on it for its joints, independent of the program's own frame log. Make the
// listener before the step a test looks at.
//
//   BusListener bus(bench);
//   ... the step ...
//   QVERIFY(bus.programFrames().empty());
//
// Threads: the test's thread; the bus thread fills the peer's record under its lock.
#pragma once

#include <QTest>
#include <algorithm>
#include <vector>

#include "buspeer.h"
#include "controlmanager.h"
#include "idevmanager.h"
#include "qttestbench.h"
#include "revadida.h"

class BusListener {
public:
    explicit BusListener(QtTestBench& bench) : peer_(bench.sim().bus(0)) {}

    // The frames the program sent since the listener was made, oldest first: NMT, SYNC, RPDOs,
    // SDO requests and 29-bit frames, not the joints' answers, PDOs, heartbeats and emergencies.
    // Complete: the program then sends a marker frame through its own adapter, which carries its
    // frames in order, and this waits (against a deadline) until the marker has arrived.
    std::vector<simbus::Frame> programFrames() {
        const int devIndex = ControlManager::getInstance().getDevManager()->getDevIndex();
        const uint8_t marker[1] = {uint8_t(++markers_)};
        if (revadida_writeCanData(uint8_t(devIndex), kMarkerId, marker, 1) != 0) {
            qWarning("the marker frame was not sent");
            return {simbus::Frame()};
        }
        std::vector<simbus::Frame> arrived;
        const auto markerArrived = [&] {
            arrived = peer_.arrived();
            return std::any_of(arrived.begin(), arrived.end(), [&](const simbus::Frame& f) {
                return f.id == kMarkerId && f.len == 1 && f.data[0] == marker[0];
            });
        };
        if (!QTest::qWaitFor(markerArrived, 10000)) {
            qWarning("the marker frame did not arrive");
            return {simbus::Frame()};
        }
        std::vector<simbus::Frame> sent;
        for (const simbus::Frame& frame : arrived) {
            if (frame.id == kMarkerId && frame.data[0] == marker[0]) break;
            if (frame.id != kMarkerId && fromProgram(frame)) sent.push_back(frame);
        }
        return sent;
    }

    // The frames are the program's SDO upload requests to node of count objects from firstIndex
    // on (subindex 0), one each in order, and nothing else.
    static bool onlyReadsOf(const std::vector<simbus::Frame>& frames, quint8 node,
                            quint16 firstIndex, int count) {
        if (frames.size() != size_t(count)) return false;
        for (int i = 0; i < count; ++i) {
            const simbus::Frame& frame = frames[size_t(i)];
            if (frame.id != 0x600u + node || frame.len != 8 || frame.data[0] != 0x40 ||
                (frame.data[1] | frame.data[2] << 8) != firstIndex + i || frame.data[3] != 0)
                return false;
        }
        return true;
    }

    // The first of frames that is not part of an SDO read of the program (null when all are): an
    // upload request, initiate or segment, to any node, or the abort of a read begun before it
    // (the master aborts a read whose answer did not come in time, as a loaded machine can make
    // happen).
    static const simbus::Frame* firstNotARead(const std::vector<simbus::Frame>& frames) {
        for (auto frame = frames.begin(); frame != frames.end(); ++frame) {
            if (!isSdoRequest(*frame)) return &*frame;
            const uint8_t command = frame->data[0] & 0xE0;
            if (command == 0x40 || command == 0x60) continue;
            const auto readOfTheSameObject = [&](const simbus::Frame& read) {
                return read.id == frame->id && (read.data[0] & 0xE0) == 0x40 &&
                       std::equal(read.data + 1, read.data + 4, frame->data + 1);
            };
            if (frame->data[0] != 0x80 || std::none_of(frames.begin(), frame, readOfTheSameObject))
                return &*frame;
        }
        return nullptr;
    }

private:
    // An identifier no joint and no service of the program uses.
    static constexpr uint32_t kMarkerId = 0x7FF;

    // A frame of 8 bytes on a standard identifier of the SDO requests to a node (0x601..0x67F).
    static bool isSdoRequest(const simbus::Frame& frame) {
        const uint32_t id = frame.id & simbus::kIdMask;
        return !(frame.id & simbus::kIdExtended) && id > 0x600 && id <= 0x67F && frame.len == 8;
    }

    // The joints' own function codes: emergency, TPDO1..4, SDO answers, NMT error control.
    static bool fromProgram(const simbus::Frame& frame) {
        if (frame.id & simbus::kIdExtended) return true;
        const uint32_t id = frame.id & simbus::kIdMask;
        const uint32_t function = id & 0x780;
        const bool fromJoint = (function == 0x080 && id != 0x080) || function == 0x180 ||
                               function == 0x280 || function == 0x380 || function == 0x480 ||
                               function == 0x580 || function == 0x700;
        return !fromJoint;
    }

    simkit::BusPeer peer_;
    int markers_ = 0;
};

// The main program's MIT frames: the cost per frame of encoding a set-point and of decoding a
// feedback frame (from the record the device manager builds for every frame), in both layouts.
// Printed beside the frame's time on a 1000 kbit/s bus and the 1 ms period of the MIT stream.
#include <QElapsedTimer>
#include <cstdio>

#include "canmsgrecord.h"
#include "mitlimits.h"
#include "mitprotocolforcanopen.h"
#include "mitprotocolforcustom.h"
#include "simbusprotocol.h"

namespace {

constexpr int kFrames = 2000000;
constexpr double kBitrate = 1000000.0;
constexpr quint8 kNode = 3;

MitCommand commandAt(int i) {
    MitCommand c;
    const float phase = float(i % 1000) / 1000.0f;
    c.pos = -12.5f + 25.0f * phase;
    c.vel = 30.0f - 60.0f * phase;
    c.tor = 5.0f * phase;
    c.kp = 100.0f;
    c.kd = 1.0f;
    mitlimits::copyInto(&c);
    return c;
}

// The record of a received frame as the device manager builds it, but for its time stamp (a
// clock read, which is the device manager's cost, not the decoder's).
CanMsgRecord received(quint32 id, bool extended, const quint8* data) {
    CanMsgRecord record;
    record.extended = extended;
    record.id = id;
    record.data = QByteArray(reinterpret_cast<const char*>(data), 8);
    return record;
}

double frameUs(bool extended) {
    simbus::Frame frame;
    frame.id = extended ? 0x01000003 | simbus::kIdExtended : 0x203;
    frame.len = 8;
    return 1e6 * simbus::frameBits(frame) / kBitrate;
}

struct Figures {
    double encodeNs;
    double decodeNs;
};

template <class Encode, class Decode>
Figures measure(Encode encode, Decode decode) {
    volatile float sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) sink = sink + float(encode(i));
    const double encodeNs = double(timer.nsecsElapsed()) / kFrames;
    timer.restart();
    for (int i = 0; i < kFrames; ++i) sink = sink + decode(i);
    const double decodeNs = double(timer.nsecsElapsed()) / kFrames;
    return {encodeNs, decodeNs};
}

}  // namespace

int main() {
    const float limits[mitlimits::kCount] = {-12.5f, 12.5f, -30, 30, 0, 500, 0, 5, -32, 32};
    for (int i = 0; i < mitlimits::kCount; ++i) mitlimits::value(i).store(limits[i]);

    const Figures canopen = measure(
        [](int i) {
            quint8 data[8];
            return MitProtocolForCanopen::encodeFrame(commandAt(i), data) ? data[i % 8] : 0;
        },
        [](int i) {
            const quint8 data[8] = {kNode, quint8(i), quint8(i >> 8), 0x7F, 0xF7, 0xFF, 30, 0};
            MitFeedback feedback;
            MitProtocolForCanopen::decodeFrame(received(0x180 + kNode, false, data), kNode,
                                               &feedback);
            return feedback.pos;
        });
    const Figures custom = measure(
        [](int i) {
            _revadida_CanMsg frame{};
            return MitProtocolForCustom::encodeFrame(commandAt(i), kNode, &frame) ? frame.id : 0;
        },
        [](int i) {
            const quint8 data[8] = {quint8(i), quint8(i >> 8), 0x7F, 0xFF, 0x80, 0x00, 30, 0};
            MitFeedback feedback;
            MitProtocolForCustom::decodeFrame(received(0x02000001 + kNode * 0x100, true, data),
                                              kNode, &feedback);
            return feedback.pos;
        });

    std::printf("MIT frames, %d frames per figure, one thread\n", kFrames);
    std::printf(
        "limits: the MIT stream sends one set-point per 1 ms; on a 1000 kbit/s bus a frame\n"
        "takes %.0f us (11-bit identifier) or %.0f us (29-bit), without stuff bits\n\n",
        frameUs(false), frameUs(true));
    std::printf("%-26s %12s %12s %14s\n", "layout", "encode ns", "decode ns", "sum ns/frame");
    std::printf("%-26s %12.1f %12.1f %14.1f\n", "PDO identifiers (0)", canopen.encodeNs,
                canopen.decodeNs, canopen.encodeNs + canopen.decodeNs);
    std::printf("%-26s %12.1f %12.1f %14.1f\n", "29-bit identifiers (1)", custom.encodeNs,
                custom.decodeNs, custom.encodeNs + custom.decodeNs);
    std::printf("\ndecoding includes building the frame record (its bytes, not its time stamp)\n");
    return 0;
}

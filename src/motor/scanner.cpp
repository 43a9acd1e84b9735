#include "scanner.h"

#include <QList>
#include <QMetaObject>
#include <chrono>
#include <thread>

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "revadida.h"
#include "tarvo_log.h"

namespace {

constexpr int kFirstNode = 1;
constexpr int kLastNode = 127;
// How long a joint has to answer once the last request has left the bus.
constexpr std::chrono::milliseconds kAnswerWindow{30};

// Longest frames of a scan on the wire, stuff bits included (start of frame to intermission,
// 11-bit identifiers): the node-guard request (remote, 47 bits and up to 8 stuff bits) and a
// joint's answer (one data byte, 55 bits and up to 10 stuff bits).
constexpr long kRequestBits = 47 + 8;
constexpr long kAnswerBits = 55 + 10;

// The longest the last request can take to leave the bus once it was handed to the adapter at
// kbps: every request of the scan and an answer to each may still be ahead of it (answers win
// arbitration over the requests that follow them).
std::chrono::microseconds scanBusTime(int kbps) {
    if (kbps <= 0) return std::chrono::microseconds(0);
    const long bits = (kLastNode - kFirstNode + 1) * (kRequestBits + kAnswerBits);
    return std::chrono::microseconds((bits * 1000 + kbps - 1) / kbps);
}

}  // namespace

Scanner::Scanner() {
    moveToThread(&thread_);
    thread_.start();
}

Scanner::~Scanner() { stop(); }

void Scanner::stop() {
    thread_.quit();
    thread_.wait();
}

void Scanner::scanMotors(IMotorMgr* manager) {
    QMetaObject::invokeMethod(manager, "scanningStarted", Qt::AutoConnection);
    QMetaObject::invokeMethod(manager, "scanningProgress", Qt::AutoConnection,
                              Q_ARG(int, kFirstNode));
    const IDevManager* devices = ControlManager::getInstance().getDevManager();
    const auto devIndex = uint8_t(devices->getDevIndex());
    const std::chrono::microseconds busTime = scanBusTime(devices->getBaudRate());

    QList<int> found;
    bool requested = true;
    for (int node = kFirstNode; node <= kLastNode && requested; ++node) {
        if (_revadida_requestNodeState(devIndex, uint8_t(node)) != 0) {
            LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
                << "Failed to requestNodeState!";
            requested = false;
        }
    }
    if (requested) {
        // The window is counted from the moment the last request has left the bus, not from its
        // hand-over: at low bit rates the requests alone take longer on the wire than the window.
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + busTime + kAnswerWindow);
        // It ends on what the adapter received: an answer that came in time counts, however long
        // the machine kept the joint library from reading it. A closed adapter answers nothing
        // more; its table is read as it stands.
        _revadida_drainReceived(devIndex);
        for (int node = kFirstNode; node <= kLastNode; ++node) {
            QMetaObject::invokeMethod(manager, "scanningProgress", Qt::AutoConnection,
                                      Q_ARG(int, node));
            revadida_NodeState state = REVADIDA_NODE_UNKNOWN;
            _revadida_queryNodeState(uint8_t(node), &state);
            if (state != REVADIDA_NODE_UNKNOWN) found.append(node);
        }
    }
    QMetaObject::invokeMethod(manager, "scanningFinished", Qt::AutoConnection,
                              Q_ARG(QList<int>, found));
}

#include "scanner.h"

#include <QList>
#include <QMetaObject>

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "revadida.h"
#include "tarvo_log.h"

namespace {

constexpr int kFirstNode = 1;
constexpr int kLastNode = 127;
constexpr unsigned long kSettleMs = 30;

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
    const auto devIndex = uint8_t(ControlManager::getInstance().getDevManager()->getDevIndex());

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
        QThread::msleep(kSettleMs);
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

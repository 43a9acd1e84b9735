#include "iplanstrategy.h"

#include "controlmanager.h"
#include "idevmanager.h"

IPlanStrategy::IPlanStrategy(int strategyId, int nodeId, QObject* parent)
    : StreamThread(parent), strategyId_(strategyId), nodeId_(nodeId) {}

void IPlanStrategy::start(const Seam* after) {
    if (isRunning()) return;
    // A run that ended by itself is joined: its members are ours to set again.
    end();
    devIndex_ = quint8(ControlManager::getInstance().getDevManager()->getDevIndex());
    prepare(after && after->streaming);
    begin(after);
}

void IPlanStrategy::stop() { end(); }

StreamTarget IPlanStrategy::target(bool sync) const { return {devIndex_, quint8(nodeId_), sync}; }

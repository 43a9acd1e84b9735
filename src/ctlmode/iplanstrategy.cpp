/*
 * Starts and stops a plan's stream thread with the open adapter's device index and checks whether
 * a plan's extreme positions fit int32 set-points.
 */
#include "iplanstrategy.h"

#include "controlmanager.h"
#include "idevmanager.h"
#include "paramconversion.h"

IPlanStrategy::IPlanStrategy(int strategyId, int nodeId, QObject* parent)
    : StreamThread(parent), strategyId_(strategyId), nodeId_(nodeId) {}

void IPlanStrategy::start(const Seam* after) {
    if (isRunning()) return;
    // A run that ended by itself is joined: its members are ours to set again.
    end();
    devIndex_ = quint8(ControlManager::getInstance().getDevManager()->getDevIndex());
    // A seam whose stream still streamed makes prepare begin one period in, since that point was
    // sent already.
    prepare(after && after->streaming);
    begin(after);
}

void IPlanStrategy::stop() { end(); }

StreamTarget IPlanStrategy::target(bool sync) const { return {devIndex_, quint8(nodeId_), sync}; }

std::optional<double> IPlanStrategy::outsideInt32(double lowest, double highest) {
    qint32 setPoint = 0;
    // The lowest is tested first, so when both overflow the lowest is given.
    if (!paramconversion::toInt32(lowest, &setPoint)) return lowest;
    if (!paramconversion::toInt32(highest, &setPoint)) return highest;
    return std::nullopt;
}

/*
 * Stop-state handlers: only start reaches the mode, while update and stop return false without
 * calling it.
 */
#include "statestop.h"

#include "ictlmode.h"

StateStop::StateStop(QObject* parent) : ICtlState(Stop, parent) {}

bool StateStop::start(ICtlMode* mode, const QVariantMap& params) { return mode->start(params); }

bool StateStop::update(ICtlMode*, const QVariantMap&) { return false; }

bool StateStop::stop(ICtlMode*) { return false; }

QString StateStop::name() const { return tr("停止状态"); }

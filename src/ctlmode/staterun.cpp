/*
 * Run-state handlers: a start is refused outright, while update and stop go to the mode, whose
 * answer they return.
 */
#include "staterun.h"

#include "ictlmode.h"

StateRun::StateRun(QObject* parent) : StateRun(Run, parent) {}

StateRun::StateRun(State state, QObject* parent) : ICtlState(state, parent) {}

bool StateRun::start(ICtlMode*, const QVariantMap&) { return false; }

bool StateRun::update(ICtlMode* mode, const QVariantMap& params) { return mode->update(params); }

bool StateRun::stop(ICtlMode* mode) { return mode->stop(); }

QString StateRun::name() const { return tr("运行状态"); }

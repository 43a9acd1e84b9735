// StateRun: a motion has been started. It refuses start and forwards update and stop to the
// mode. Threads: as ICtlState.
#pragma once

#include "ictlstate.h"

class StateRun : public ICtlState {
    Q_OBJECT
public:
    explicit StateRun(QObject* parent = nullptr);

    bool start(ICtlMode* mode, const QVariantMap& params) override;
    bool update(ICtlMode* mode, const QVariantMap& params) override;
    bool stop(ICtlMode* mode) override;
    QString name() const override;

protected:
    // For StateUpdate, which forwards alike.
    StateRun(State state, QObject* parent);
};

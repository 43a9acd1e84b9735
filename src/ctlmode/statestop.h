// StateStop: no motion; the state after start-up. It forwards start to the mode and refuses
// update and stop. Threads: as ICtlState.
#pragma once

#include "ictlstate.h"

class StateStop : public ICtlState {
    Q_OBJECT
public:
    explicit StateStop(QObject* parent = nullptr);

    bool start(ICtlMode* mode, const QVariantMap& params) override;
    bool update(ICtlMode* mode, const QVariantMap& params) override;
    bool stop(ICtlMode* mode) override;
    QString name() const override;
};

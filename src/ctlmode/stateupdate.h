// StateUpdate: a running motion has taken new parameters. It forwards as StateRun does (start
// refused, update and stop to the mode); only its name differs. Threads: as ICtlState.
#pragma once

#include "staterun.h"

class StateUpdate : public StateRun {
    Q_OBJECT
public:
    explicit StateUpdate(QObject* parent = nullptr);

    QString name() const override;
};

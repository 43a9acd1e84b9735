// ModelForLogging: the debug page's frame log - every frame but the SDO aborts, received frames
// on a dark green background, at most IModelForDebug::kMaxRows rows (the oldest go first).
//
// Threads: GUI thread.
#pragma once

#include "imodelfordebug.h"

class ModelForLogging : public IModelForDebug {
    Q_OBJECT
public:
    explicit ModelForLogging(QObject* parent = nullptr);

    void clearRows() override;

protected:
    void timerEvent(QTimerEvent* event) override;
};

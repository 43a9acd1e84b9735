// ModelForError: the debug page's error table - the SDO abort frames, sent or received, without
// a row limit until it is cleared.
//
// Threads: GUI thread.
#pragma once

#include "imodelfordebug.h"

class ModelForError : public IModelForDebug {
    Q_OBJECT
public:
    explicit ModelForError(QObject* parent = nullptr);

    void clearRows() override;

protected:
    void timerEvent(QTimerEvent* event) override;
};

#include "modelforerror.h"

#include "idevmanager.h"

ModelForError::ModelForError(QObject* parent) : IModelForDebug(parent) {}

void ModelForError::clearRows() { clearTable(); }

void ModelForError::timerEvent(QTimerEvent*) { poll(&IDevManager::takeErrorFrames, false, false); }

/*
 * Fills the frame log from the device manager's log frames on each timer tick; clearRows empties
 * the table.
 */
#include "modelforlogging.h"

#include "idevmanager.h"

ModelForLogging::ModelForLogging(QObject* parent) : IModelForDebug(parent) {}

void ModelForLogging::clearRows() { clearTable(); }

void ModelForLogging::timerEvent(QTimerEvent*) { poll(&IDevManager::takeLogFrames, true, true); }

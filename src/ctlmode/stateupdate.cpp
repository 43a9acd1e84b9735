/*
 * Builds a Run state tagged Update and gives it its own name.
 */
#include "stateupdate.h"

StateUpdate::StateUpdate(QObject* parent) : StateRun(Update, parent) {}

QString StateUpdate::name() const { return tr("更新状态"); }

#include "imotordebug.h"

IMotorDebug::IMotorDebug(QObject* parent) : IManager(parent) {}

bool IMotorDebug::init() { return true; }

void IMotorDebug::uninit() {}

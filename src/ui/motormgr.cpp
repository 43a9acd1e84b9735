/*
 * init and uninit are empty; selecting a joint only reads its identity.
 */
#include "motormgr.h"

MotorMgr::MotorMgr(QObject* parent) : IMotorMgr(parent) {}

bool MotorMgr::init() { return true; }

void MotorMgr::uninit() {}

void MotorMgr::setCurrentId(int id) { readMotorInfo(id); }

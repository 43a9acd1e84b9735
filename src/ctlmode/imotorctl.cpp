#include "imotorctl.h"

IMotorCtl::IMotorCtl(IMotorMgr* motorMgr, QObject* parent)
    : IManager(parent), motorMgr_(motorMgr) {}

bool IMotorCtl::init() { return true; }

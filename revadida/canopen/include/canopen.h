// The CANopen master stack in one include: the node record, dictionary
// access, alarms and timer thread, dispatch and NMT, the hooks, every service
// and the master's dictionary. Each header states its own threads and locks.
#pragma once

#include "alarms.h"
#include "coprotocol.h"
#include "cotypes.h"
#include "dcf.h"
#include "dictionary.h"
#include "dispatch.h"
#include "emcy.h"
#include "hooks.h"
#include "lifeguard.h"
#include "lss.h"
#include "nmt.h"
#include "nodedata.h"
#include "pdo.h"
#include "sdo.h"
#include "sync.h"
#include "testmaster.h"
#include "timerloop.h"

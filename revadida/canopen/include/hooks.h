// The two hooks through which the stack reaches its host: every frame the
// stack sends leaves through driver_canSend, and every successful dictionary
// write ends with driver_pdoReceiveCallback. The host (the joint library,
// or a test) installs the functions; both hooks are atomic pointers, so they
// may be installed while the stack runs.
//
// Threads: driver_canSend runs on whichever thread sends (receive threads,
// timer thread, API callers), usually inside the stack critical section;
// driver_pdoReceiveCallback on the thread that wrote the dictionary.
#pragma once

#include "cotypes.h"

using CO_CanSendHook = uint8_t (*)(const CO_CanFrame* frame);
using CO_PdoReceiveHook = void (*)(struct_CO_Data* d, const CO_ObjdictEntry* entry,
                                   uint8_t subIndex);

// Null uninstalls: frames are then refused (0xFF) and writes not reported.
void setCanSendHook(CO_CanSendHook hook);
void setPdoReceiveHook(CO_PdoReceiveHook hook);

// Sends one frame through the installed hook: 0 handed to the adapter, 0xFF
// refused or no hook installed.
uint8_t driver_canSend(const CO_CanFrame* frame);

// Reports one dictionary write to the installed hook, if any.
void driver_pdoReceiveCallback(struct_CO_Data* d, const CO_ObjdictEntry* entry, uint8_t subIndex);

// Frame dispatch and the node's own NMT state machine.
//
// Threads: canDispatch expects its caller to hold the stack critical section
// (receive threads). setState and setNodeId take no lock although they set
// alarms and write the dictionary: callers other than the receive and timer
// threads hold EnterMutex around them.
#pragma once

#include "cotypes.h"

// Routes one received frame to the service owning its COB-ID. Frames with a
// COB-ID of 0x800 or above, longer than 8 bytes, or heartbeats without their
// state byte, are dropped.
void canDispatch(struct_CO_Data* d, const CO_CanFrame* frame);

// Moves the node to state: returns the state after the call, 0xFF when the
// change is refused. Initialisation always passes on to pre-operational.
uint8_t setState(struct_CO_Data* d, CO_NodeState state);
CO_NodeState getState(struct_CO_Data* d);

// Sets the node id and moves the default COB-IDs along with it.
void setNodeId(struct_CO_Data* d, uint8_t nodeId);
uint8_t getNodeId(struct_CO_Data* d);

// Switches the services on and off; wanted holds the seven flags of
// CO_CommState in its order (boot-up, SDO, EMCY, SYNC, life guard, PDO, LSS).
void switchCommunicationState(struct_CO_Data* d, const CO_CommState* wanted);

// The state-entry hooks and no-op hooks of the master's node record.
void _initialisation(struct_CO_Data* d);
void _preOperational(struct_CO_Data* d);  // a master resets all nodes
void _operational(struct_CO_Data* d);
void _stopped(struct_CO_Data* d);

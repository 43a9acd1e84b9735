// The rows of revadida_sdo_faults that write the mode of operation 0x6060, a mode the joint takes
// (1) and a value it refuses (99), in turn for a minute per adapter kind while frames that could
// stand in the way of their answers are on the bus: another master's reads of the objects the
// library would ask for as markers while the joint answers late (from the 20th call, from before
// the adapter opened, falling silent for 5 s, with every marker object read, past the 1024
// requests the library keeps pending), and a peer sending copies of the joint's answers late
// (frames the library cannot tell). One table of cases, one row per case and adapter kind, each
// figure beside its goal.
#pragma once

namespace sdofaults {

// Runs every case through every adapter kind and prints the table.
void printWriteRows();

}  // namespace sdofaults

// The rows of revadida_sdo_faults that poll the status word 0x6041 with 100 ms calls for a minute
// per adapter kind while answers of it that are not the library's are on the bus: another master
// reading it too (the joint on time and 20 ms late), and a peer sending answers of it that nobody
// asked for (frames the library cannot tell). One table of cases, one row per case and adapter
// kind, each figure beside its goal.
#pragma once

namespace sdofaults {

// Runs every case through every adapter kind and prints the table.
void printPollRows();

}  // namespace sdofaults

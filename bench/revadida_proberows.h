// The row of revadida_sdo_faults that counts the library's probes on a joint answering at once:
// another master reads the four objects the library would ask for as markers every 10 ms, while
// the library writes one object back to back for a minute per adapter kind. The joint's
// confirmation of a write is alike the next write's, so each write has a marker go first; with
// every object of the pool read by the other master, that marker is a probe, which the joint
// aborts. Printed per adapter kind beside the figure before the probes of the reserved range.
#pragma once

namespace sdofaults {

// Runs the row through every adapter kind and prints its table.
void printProbeRows();

}  // namespace sdofaults

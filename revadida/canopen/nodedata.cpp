/*
 * Starts every node-table entry as not answering.
 */
#include "nodedata.h"

struct_CO_Data::struct_CO_Data() {
    for (auto& entry : nodeTable) entry.store(CO_STATE_NO_ANSWER, std::memory_order_relaxed);
}

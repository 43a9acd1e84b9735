#include "servicestubs.h"

#include "canopen.h"

namespace canopentest {

// A function-local static, so the log exists at its first use whatever the order of static
// initialisation. Nothing here ever clears it.
std::vector<std::string>& serviceCalls() {
    static std::vector<std::string> calls;
    return calls;
}

}  // namespace canopentest

namespace {

void record(const char* name) { canopentest::serviceCalls().emplace_back(name); }

}  // namespace

// With weak linkage, a strong definition of the same name elsewhere in the program wins over
// these.
#define STUB __attribute__((weak))

STUB void proceedSDO(struct_CO_Data*, const CO_CanFrame*) { record("proceedSDO"); }
STUB void resetSDO(struct_CO_Data*) { record("resetSDO"); }
STUB uint8_t proceedPDO(struct_CO_Data*, const CO_CanFrame*) {
    record("proceedPDO");
    return 0;
}
STUB void PDOInit(struct_CO_Data*) { record("PDOInit"); }
STUB void PDOStop(struct_CO_Data*) { record("PDOStop"); }
// This one records nothing, so it never shows up in the call log.
STUB void _RxPDO_EventTimers_Handler(struct_CO_Data*, uint32_t) {}
STUB void lifeGuardInit(struct_CO_Data*) { record("lifeGuardInit"); }
STUB void lifeGuardStop(struct_CO_Data*) { record("lifeGuardStop"); }
STUB void proceedNODE_GUARD(struct_CO_Data*, const CO_CanFrame*) { record("proceedNODE_GUARD"); }
STUB void startSYNC(struct_CO_Data*) { record("startSYNC"); }
STUB void stopSYNC(struct_CO_Data*) { record("stopSYNC"); }
STUB uint8_t proceedSYNC(struct_CO_Data*) {
    record("proceedSYNC");
    return 0;
}
STUB void emergencyInit(struct_CO_Data*) { record("emergencyInit"); }
STUB void emergencyStop(struct_CO_Data*) { record("emergencyStop"); }
STUB void proceedEMCY(struct_CO_Data*, const CO_CanFrame*) { record("proceedEMCY"); }
STUB void startLSS(struct_CO_Data*) { record("startLSS"); }
STUB void stopLSS(struct_CO_Data*) { record("stopLSS"); }
STUB uint8_t proceedLSS_Master(struct_CO_Data*, const CO_CanFrame*) {
    record("proceedLSS_Master");
    return 0;
}
STUB uint8_t proceedLSS_Slave(struct_CO_Data*, const CO_CanFrame*) {
    record("proceedLSS_Slave");
    return 0;
}

#undef STUB  // the test programs compile this file together with their others

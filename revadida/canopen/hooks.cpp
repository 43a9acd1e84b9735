/*
 * Keeps the host's two hooks as atomic function pointers; each driver function loads its hook once
 * per call, and an empty hook means frames are refused with 0xFF.
 */
#include "hooks.h"

#include <atomic>

namespace {

std::atomic<CO_CanSendHook> canSendHook{nullptr};
std::atomic<CO_PdoReceiveHook> pdoReceiveHook{nullptr};

}  // namespace

void setCanSendHook(CO_CanSendHook hook) { canSendHook.store(hook); }

void setPdoReceiveHook(CO_PdoReceiveHook hook) { pdoReceiveHook.store(hook); }

uint8_t driver_canSend(const CO_CanFrame* frame) {
    const CO_CanSendHook hook = canSendHook.load();
    return hook != nullptr ? hook(frame) : 0xFF;
}

void driver_pdoReceiveCallback(struct_CO_Data* d, const CO_ObjdictEntry* entry, uint8_t subIndex) {
    const CO_PdoReceiveHook hook = pdoReceiveHook.load();
    if (hook != nullptr) hook(d, entry, subIndex);
}

// frameconversion.h - the one place where a CAN frame changes record on its way through the
// library: the adapter facade's record, the library's own (callbacks, raw-frame exports) and the
// stack's frame.
//
// Pure functions on values; any thread. Data lengths above 8 are cut to 8 on the way in, so
// every record that leaves carries at most 8 data bytes, and bytes past the length are zero.
#pragma once

#include "candrv.h"
#include "cotypes.h"
#include "revadida.h"

namespace revadida {

constexpr uint8_t kMaxDataBytes = 8;

// Flags become 0 or 1.
_candrv_CanMsg toAdapterFrame(const _revadida_CanMsg& record);
_revadida_CanMsg fromAdapterFrame(const _candrv_CanMsg& message);

// A raw frame of the exports: standard identifier, data frame; len at most 8.
_revadida_CanMsg dataFrame(uint16_t cobId, const uint8_t* data, uint8_t len);

// The stack's frames are standard-identifier frames; the remote flag becomes 0 or 1.
_revadida_CanMsg fromStackFrame(const CO_CanFrame& frame);
CO_CanFrame toStackFrame(const _revadida_CanMsg& record);

}  // namespace revadida

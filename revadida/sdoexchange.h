// sdoexchange.h - the course of one SDO call with its server, as the client runs it
// (docs/sdo-timeouts.md, "Markers"):
//  1. when an earlier frame could stand in the way of the call's first request's answer, a
//     marker goes first (answerledger.h; two probes while the server may owe unknown answers, a
//     marker of the pool behind them where it is served without probes), and the request right
//     behind it;
//  2. the first request goes;
//  3. the call waits for its transfer to end.
// No marker goes while the master may not send SDO frames (the stack then refuses the start).
// Every wait ends at the call's deadline; nothing else makes the call give up. A transfer that
// ended before the deadline (the moment the stack took the frame that ended it) ends the call as
// it ended, however late the caller gets to look; one still in progress at the deadline, or
// ended only at or after it, is given up.
//
// The steps run over io, the client's hands on the stack and the bus (mastersdoclient.cpp), or a
// model of them on a simulated clock (the pairing's property test):
//   hold()              a scoped hold of what guards the ledger (the stack critical section);
//                       the ledger is touched only under it, and no frame of the server is taken
//                       while it is held
//   maySend()           whether the master's state lets it send SDO frames
//   sendMarker(marker)  sends the upload request of marker and notes it in the ledger
//                       (noteMarker); false: it never left
//   start()             starts the transfer: its first request goes out and is noted; 0, or the
//                       status of the refusal
//   waitUntil(ready)    waits, taking frames meanwhile, until ready() (called without the hold)
//                       tells when the transfer ended, or until it tells nothing at or after the
//                       call's deadline; whether it ended before the deadline
//   ended()             when the transfer ended, the moment its last frame was taken; nothing
//                       while it is in progress (called without the hold)
#pragma once

#include <optional>

#include "answerledger.h"
#include "expectedanswer.h"

namespace revadida {

enum class ExchangeEnd {
    Ended,          // the transfer ended: its result says how
    MarkerRefused,  // the adapter refused the marker: nothing of the call left
    Refused,        // the stack refused to start the transfer (refusal)
    TimedOut,       // the transfer had not ended when the deadline came
};

// Steps 1 and 2: the markers and the first request go out. An end when the call ended there
// (refusal says the stack's refusal); none when its transfer is in progress, to wait for.
template <class Io>
std::optional<ExchangeEnd> beginExchange(AnswerLedger& ledger, const AnswerLedger::Server& server,
                                         const ExpectedAnswer& first, Io& io, int& refusal) {
    // Held across the sends: the markers and the request reach the adapter one behind the
    // other, and no frame of the server is taken between them.
    [[maybe_unused]] auto hold = io.hold();
    if (io.maySend()) {
        for (const ExpectedAnswer& marker : ledger.markersBefore(server, first))
            if (!io.sendMarker(marker)) return ExchangeEnd::MarkerRefused;
    }
    refusal = io.start();
    if (refusal != 0) return ExchangeEnd::Refused;
    return std::nullopt;
}

template <class Io>
ExchangeEnd runExchange(AnswerLedger& ledger, const AnswerLedger::Server& server,
                        const ExpectedAnswer& first, Io& io, int& refusal) {
    if (const std::optional<ExchangeEnd> end = beginExchange(ledger, server, first, io, refusal))
        return *end;
    return io.waitUntil([&] { return io.ended(); }) ? ExchangeEnd::Ended : ExchangeEnd::TimedOut;
}

}  // namespace revadida

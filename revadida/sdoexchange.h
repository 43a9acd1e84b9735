// sdoexchange.h - the course of one SDO call with its server, as the client runs it
// (docs/sdo-timeouts.md, "Markers"):
//  1. when a request the server still owes could answer for the call's first request, or a copy
//     or a repeat of the server's last frame could, a marker goes first, and the first request
//     right behind it: a frame fitting the request that comes before the marker's answer was on
//     the bus before the marker, so it is not the request's answer;
//  2. the first request goes;
//  3. when the server lately sent frames nothing asked for, a marker goes right behind it: the
//     request's answer is then the last frame that fits it before that marker's answer;
//  4. the call waits for its transfer to end.
// No marker goes while the master may not send SDO frames (the stack then refuses the start).
// Every wait ends at the call's deadline; nothing else makes the call give up.
//
// The steps run over io, the client's hands on the stack and the bus (mastersdoclient.cpp), or a
// model of them on a simulated clock (the pairing's property test):
//   hold()                       a scoped hold of what guards the ledger (the stack critical
//                                section); the ledger is touched only under it
//   now()                        the time (AnswerLedger::TimePoint)
//   maySend()                    whether the master's state lets it send SDO frames
//   sendMarker(marker, confirm)  sends the upload request of marker and notes it in the ledger
//                                (noteMarker); false: it never left
//   start()                      starts the transfer: its first request goes out and is noted;
//                                0, or the status of the refusal
//   fail()                       ends the transfer unanswered: its marker could not follow it
//   waitUntil(ready)             waits, taking frames meanwhile, until ready() (called without
//                                the hold) or the call's deadline; whether ready
//   ended()                      whether the transfer has ended (called without the hold)
#pragma once

#include "answerledger.h"
#include "expectedanswer.h"

namespace revadida {

enum class ExchangeEnd {
    Ended,          // the transfer ended: its result says how
    MarkerRefused,  // the adapter refused the marker: nothing of the call left
    Refused,        // the stack refused to start the transfer (refusal)
    TimedOut,       // the deadline came while the transfer was in progress
};

template <class Io>
ExchangeEnd runExchange(AnswerLedger& ledger, const AnswerLedger::Server& server,
                        const ExpectedAnswer& first, Io& io, int& refusal) {
    {
        // Held across every send: no frame of the server is taken between them.
        [[maybe_unused]] auto hold = io.hold();
        const bool maySend = io.maySend();
        if (maySend && ledger.wantsMarkerFirst(server, first, io.now()) &&
            !io.sendMarker(ledger.nextMarker(server, first), false))
            return ExchangeEnd::MarkerRefused;
        refusal = io.start();
        if (refusal != 0) return ExchangeEnd::Refused;
        if (maySend && ledger.wantsConfirmation(server) &&
            !io.sendMarker(ledger.nextMarker(server, first), true))
            io.fail();
    }
    return io.waitUntil([&] { return io.ended(); }) ? ExchangeEnd::Ended : ExchangeEnd::TimedOut;
}

}  // namespace revadida

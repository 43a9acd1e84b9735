// expectedanswer.h - the answer an SDO request of an expedited or segmented transfer asks for,
// which frames from the server fit it, and which two frames from a server may answer one request
// (docs/sdo-timeouts.md, "Which frame answers which request").
//
// A request's command specifier says its step: initiate download or upload (the answer names the
// object), or a download or upload segment with a toggle bit (the answer carries the same toggle
// and names nothing). An abort from the server fits any step when it names the request's object.
// A request that another client sent is known by its frame alone: of its segments the object is
// not known, so any abort fits them, and a request of another kind (a block transfer) is answered
// by frames that fit no request of the library, or by an abort of any object.
// Values only; any thread.
#pragma once

#include <cstdint>

namespace revadida {

class ExpectedAnswer {
public:
    enum class Step : uint8_t {
        DownloadInitiate,
        UploadInitiate,
        DownloadSegment,
        UploadSegment,
        UnsentKind,  // another client's request of a kind the library never sends
    };

    ExpectedAnswer() = default;
    ExpectedAnswer(Step step, uint16_t index, uint8_t subIndex, uint8_t toggle = 0)
        : step_(step), index_(index), subIndex_(subIndex), toggle_(toggle) {}

    // The answer that the request frame (8 data bytes) of a transfer of (index, subIndex) asks
    // for. false: the frame asks for none (an abort) or is no request of these transfers.
    static bool of(const uint8_t* request, uint16_t index, uint8_t subIndex, ExpectedAnswer& out);
    // The answer that a request frame of len bytes, sent by another client, asks for. false: it
    // asks for none (an abort).
    static bool ofAnother(const uint8_t* request, uint8_t len, ExpectedAnswer& out);

    // Whether the server's frame (8 data bytes) can be the answer to this request.
    bool fits(const uint8_t* answer) const;
    // Whether an answer to this request other than an abort could also be taken for the first
    // answer of next, the initiate request of a later transfer: same kind, same object.
    bool mayPassFor(const ExpectedAnswer& next) const;
    // Whether an answer that fits this initiate request (its response, and with orAbort an abort
    // of its object) and frame may both be one request's answers (mayAnswerAlike): right behind
    // frame it would answer nothing. Of a request of any other step, always.
    bool answerMayBeAlike(const uint8_t* frame, bool orAbort) const;
    // Whether the request names the object (index, subIndex): an initiate request, or a segment
    // of a transfer of it.
    bool names(uint16_t index, uint8_t subIndex) const;

    Step step() const { return step_; }
    uint16_t index() const { return index_; }
    uint8_t subIndex() const { return subIndex_; }

private:
    bool namedBy(const uint8_t* answer) const;

    Step step_ = Step::DownloadInitiate;
    uint16_t index_ = 0;
    uint8_t subIndex_ = 0;
    uint8_t toggle_ = 0;
    bool anyObject_ = false;  // a segment of another client's transfer: its object is not known
};

// The command specifier of an SDO frame (8 data bytes), and the index its bytes 1 and 2 carry (the
// object of an initiate frame or an abort; sub-index in byte 3).
uint8_t sdoCommand(const uint8_t* frame);
uint16_t sdoIndex(const uint8_t* frame);
// Whether a server's frame names an object: an initiate answer or an abort.
bool answerNamesObject(const uint8_t* answer);

// Whether one request may have both frames (8 data bytes each, from one server) for its answers:
// a frame right behind the other on the server's identifier is then a copy of it, a repeat, or the
// answer to a copy of the same request, and answers nothing new.
bool mayAnswerAlike(const uint8_t* first, const uint8_t* second);

}  // namespace revadida

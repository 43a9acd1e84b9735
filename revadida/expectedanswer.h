// expectedanswer.h - the answer an SDO request of an expedited or segmented transfer asks for,
// and which frames from the server fit it (docs/sdo-timeouts.md, "Which frame answers which
// request").
//
// A request's command specifier says its step: initiate download or upload (the answer names the
// object), or a download or upload segment with a toggle bit (the answer carries the same toggle
// and names nothing). An abort from the server fits any step when it names the request's object.
// Values only; any thread.
#pragma once

#include <cstdint>

namespace revadida {

class ExpectedAnswer {
public:
    enum class Step : uint8_t { DownloadInitiate, UploadInitiate, DownloadSegment, UploadSegment };

    ExpectedAnswer() = default;
    ExpectedAnswer(Step step, uint16_t index, uint8_t subIndex, uint8_t toggle = 0)
        : step_(step), index_(index), subIndex_(subIndex), toggle_(toggle) {}

    // The answer that the request frame (8 data bytes) of a transfer of (index, subIndex) asks
    // for. false: the frame asks for none (an abort) or is no request of these transfers.
    static bool of(const uint8_t* request, uint16_t index, uint8_t subIndex, ExpectedAnswer& out);

    // Whether the server's frame (8 data bytes) can be the answer to this request.
    bool fits(const uint8_t* answer) const;
    // Whether an answer to this request other than an abort could also be taken for the first
    // answer of next, the initiate request of a later transfer: same kind, same object.
    bool mayPassFor(const ExpectedAnswer& next) const;

    Step step() const { return step_; }
    uint16_t index() const { return index_; }
    uint8_t subIndex() const { return subIndex_; }

private:
    bool names(const uint8_t* answer) const;

    Step step_ = Step::DownloadInitiate;
    uint16_t index_ = 0;
    uint8_t subIndex_ = 0;
    uint8_t toggle_ = 0;
};

}  // namespace revadida

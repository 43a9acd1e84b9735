#include "expectedanswer.h"

#include <algorithm>

#include "coprotocol.h"

namespace revadida {
namespace {

constexpr uint8_t kFrameBytes = 8;

uint8_t toggleOf(const uint8_t* frame) { return uint8_t((frame[0] >> CO_SDO_TOGGLE_SHIFT) & 1); }
bool sameObject(const uint8_t* a, const uint8_t* b) {
    return sdoIndex(a) == sdoIndex(b) && a[3] == b[3];
}

// What a frame from a server is, as far as the requests it may answer go.
enum class Kind {
    UploadInitiate,
    DownloadInitiate,
    UploadSegment,
    DownloadSegment,
    Abort,
    Unrecognised,  // a specifier no expedited or segmented answer has: a block transfer's answers
};

Kind kindOf(const uint8_t* frame) {
    switch (sdoCommand(frame)) {
        case CO_SDO_SCS_UPLOAD_INIT:
            return Kind::UploadInitiate;
        case CO_SDO_SCS_DOWNLOAD_INIT:
            return Kind::DownloadInitiate;
        case CO_SDO_SCS_UPLOAD_SEGMENT:
            return Kind::UploadSegment;
        case CO_SDO_SCS_DOWNLOAD_SEGMENT:
            return Kind::DownloadSegment;
        case CO_SDO_CS_ABORT:
            return Kind::Abort;
        default:
            return Kind::Unrecognised;
    }
}

bool namesObject(Kind kind) {
    return kind == Kind::UploadInitiate || kind == Kind::DownloadInitiate || kind == Kind::Abort;
}
bool isSegment(Kind kind) { return kind == Kind::UploadSegment || kind == Kind::DownloadSegment; }

}  // namespace

uint8_t sdoCommand(const uint8_t* frame) { return uint8_t(frame[0] >> CO_SDO_SPECIFIER_SHIFT); }
uint16_t sdoIndex(const uint8_t* frame) { return uint16_t(frame[1] | frame[2] << 8); }
bool answerNamesObject(const uint8_t* answer) { return namesObject(kindOf(answer)); }

bool ExpectedAnswer::of(const uint8_t* request, uint16_t index, uint8_t subIndex,
                        ExpectedAnswer& out) {
    switch (sdoCommand(request)) {
        case CO_SDO_CCS_DOWNLOAD_INIT:
            out = {Step::DownloadInitiate, sdoIndex(request), request[3]};
            return true;
        case CO_SDO_CCS_UPLOAD_INIT:
            out = {Step::UploadInitiate, sdoIndex(request), request[3]};
            return true;
        case CO_SDO_CCS_DOWNLOAD_SEGMENT:
            out = {Step::DownloadSegment, index, subIndex, toggleOf(request)};
            return true;
        case CO_SDO_CCS_UPLOAD_SEGMENT:
            out = {Step::UploadSegment, index, subIndex, toggleOf(request)};
            return true;
        default:
            return false;
    }
}

bool ExpectedAnswer::ofAnother(const uint8_t* request, uint8_t len, ExpectedAnswer& out) {
    if (len != kFrameBytes) {
        // Not a request the protocol knows: a server may still abort it.
        out = {Step::UnsentKind, 0, 0};
        return true;
    }
    const uint8_t command = sdoCommand(request);
    if (command == CO_SDO_CS_ABORT) return false;
    if (!of(request, 0, 0, out)) {
        out = {Step::UnsentKind, sdoIndex(request), request[3]};
        return true;
    }
    out.anyObject_ = out.step_ == Step::DownloadSegment || out.step_ == Step::UploadSegment;
    return true;
}

bool ExpectedAnswer::namedBy(const uint8_t* answer) const {
    return sdoIndex(answer) == index_ && answer[3] == subIndex_;
}

bool ExpectedAnswer::fits(const uint8_t* answer) const {
    const uint8_t scs = sdoCommand(answer);
    if (scs == CO_SDO_CS_ABORT) return anyObject_ || step_ == Step::UnsentKind || namedBy(answer);
    switch (step_) {
        case Step::DownloadInitiate:
            return scs == CO_SDO_SCS_DOWNLOAD_INIT && namedBy(answer);
        case Step::UploadInitiate:
            return scs == CO_SDO_SCS_UPLOAD_INIT && namedBy(answer);
        case Step::DownloadSegment:
            return scs == CO_SDO_SCS_DOWNLOAD_SEGMENT && toggleOf(answer) == toggle_;
        case Step::UploadSegment:
            return scs == CO_SDO_SCS_UPLOAD_SEGMENT && toggleOf(answer) == toggle_;
        case Step::UnsentKind:
            return kindOf(answer) == Kind::Unrecognised;
    }
    return false;
}

bool ExpectedAnswer::mayPassFor(const ExpectedAnswer& next) const {
    const bool initiate = step_ == Step::DownloadInitiate || step_ == Step::UploadInitiate;
    return initiate && step_ == next.step_ && index_ == next.index_ && subIndex_ == next.subIndex_;
}

bool ExpectedAnswer::answerMayBeAlike(const uint8_t* frame, bool orAbort) const {
    uint8_t response = 0;
    if (step_ == Step::UploadInitiate)
        response = CO_SDO_SCS_UPLOAD_INIT;
    else if (step_ == Step::DownloadInitiate)
        response = CO_SDO_SCS_DOWNLOAD_INIT;
    else
        return true;
    uint8_t answer[kFrameBytes] = {uint8_t(response << CO_SDO_SPECIFIER_SHIFT), uint8_t(index_),
                                   uint8_t(index_ >> 8), subIndex_};
    if (mayAnswerAlike(frame, answer)) return true;
    answer[0] = uint8_t(CO_SDO_CS_ABORT << CO_SDO_SPECIFIER_SHIFT);
    return orAbort && mayAnswerAlike(frame, answer);
}

bool ExpectedAnswer::names(uint16_t index, uint8_t subIndex) const {
    return !anyObject_ && step_ != Step::UnsentKind && index_ == index && subIndex_ == subIndex;
}

bool mayAnswerAlike(const uint8_t* first, const uint8_t* second) {
    if (std::equal(first, first + kFrameBytes, second)) return true;
    const Kind a = kindOf(first);
    const Kind b = kindOf(second);
    // A server answers a copy of an initiate request as it answered the request: a second upload
    // answer, confirmation or abort of the object, never a confirmation and then an abort. A copy
    // of a segment request is a segment out of turn, which the server may abort; the abort names
    // the transfer's object, which a segment answer does not name, as a block transfer's answers
    // do not either.
    if ((a == Kind::Abort) != (b == Kind::Abort)) {
        const Kind other = a == Kind::Abort ? b : a;
        return isSegment(other) || other == Kind::Unrecognised;
    }
    if (a != b) return false;
    if (isSegment(a)) return toggleOf(first) == toggleOf(second);
    if (a == Kind::Unrecognised) return sdoCommand(first) == sdoCommand(second);
    return sameObject(first, second);
}

}  // namespace revadida

#include "expectedanswer.h"

#include "coprotocol.h"

namespace revadida {
namespace {

uint8_t specifier(const uint8_t* frame) { return uint8_t(frame[0] >> CO_SDO_SPECIFIER_SHIFT); }
uint8_t toggleOf(const uint8_t* frame) { return uint8_t((frame[0] >> CO_SDO_TOGGLE_SHIFT) & 1); }
uint16_t indexOf(const uint8_t* frame) { return uint16_t(frame[1] | frame[2] << 8); }

}  // namespace

bool ExpectedAnswer::of(const uint8_t* request, uint16_t index, uint8_t subIndex,
                        ExpectedAnswer& out) {
    switch (specifier(request)) {
        case CO_SDO_CCS_DOWNLOAD_INIT:
            out = {Step::DownloadInitiate, indexOf(request), request[3]};
            return true;
        case CO_SDO_CCS_UPLOAD_INIT:
            out = {Step::UploadInitiate, indexOf(request), request[3]};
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

bool ExpectedAnswer::names(const uint8_t* answer) const {
    return indexOf(answer) == index_ && answer[3] == subIndex_;
}

bool ExpectedAnswer::fits(const uint8_t* answer) const {
    const uint8_t scs = specifier(answer);
    if (scs == CO_SDO_CS_ABORT) return names(answer);
    switch (step_) {
        case Step::DownloadInitiate:
            return scs == CO_SDO_SCS_DOWNLOAD_INIT && names(answer);
        case Step::UploadInitiate:
            return scs == CO_SDO_SCS_UPLOAD_INIT && names(answer);
        case Step::DownloadSegment:
            return scs == CO_SDO_SCS_DOWNLOAD_SEGMENT && toggleOf(answer) == toggle_;
        case Step::UploadSegment:
            return scs == CO_SDO_SCS_UPLOAD_SEGMENT && toggleOf(answer) == toggle_;
    }
    return false;
}

bool ExpectedAnswer::mayPassFor(const ExpectedAnswer& next) const {
    const bool initiate = step_ == Step::DownloadInitiate || step_ == Step::UploadInitiate;
    return initiate && step_ == next.step_ && index_ == next.index_ && subIndex_ == next.subIndex_;
}

}  // namespace revadida

#include "expectedanswer.h"

namespace revadida {
namespace {

// Command specifiers: the top three bits of the first data byte (CiA 301).
enum : uint8_t {
    kClientDownloadSegment = 0,
    kClientInitiateDownload = 1,
    kClientInitiateUpload = 2,
    kClientUploadSegment = 3,
};
enum : uint8_t {
    kServerUploadSegment = 0,
    kServerDownloadSegment = 1,
    kServerInitiateUpload = 2,
    kServerInitiateDownload = 3,
    kAbort = 4,
};

uint8_t specifier(const uint8_t* frame) { return uint8_t(frame[0] >> 5); }
uint8_t toggleOf(const uint8_t* frame) { return uint8_t((frame[0] >> 4) & 1); }
uint16_t indexOf(const uint8_t* frame) { return uint16_t(frame[1] | frame[2] << 8); }

}  // namespace

bool ExpectedAnswer::of(const uint8_t* request, uint16_t index, uint8_t subIndex,
                        ExpectedAnswer& out) {
    switch (specifier(request)) {
        case kClientInitiateDownload:
            out = {Step::DownloadInitiate, indexOf(request), request[3]};
            return true;
        case kClientInitiateUpload:
            out = {Step::UploadInitiate, indexOf(request), request[3]};
            return true;
        case kClientDownloadSegment:
            out = {Step::DownloadSegment, index, subIndex, toggleOf(request)};
            return true;
        case kClientUploadSegment:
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
    if (scs == kAbort) return names(answer);
    switch (step_) {
        case Step::DownloadInitiate:
            return scs == kServerInitiateDownload && names(answer);
        case Step::UploadInitiate:
            return scs == kServerInitiateUpload && names(answer);
        case Step::DownloadSegment:
            return scs == kServerDownloadSegment && toggleOf(answer) == toggle_;
        case Step::UploadSegment:
            return scs == kServerUploadSegment && toggleOf(answer) == toggle_;
    }
    return false;
}

bool ExpectedAnswer::mayPassFor(const ExpectedAnswer& next) const {
    const bool initiate = step_ == Step::DownloadInitiate || step_ == Step::UploadInitiate;
    return initiate && step_ == next.step_ && index_ == next.index_ && subIndex_ == next.subIndex_;
}

}  // namespace revadida

#include "othermaster.h"

#include "buspeer.h"
#include "librarysdolog.h"

namespace revadidatest {
namespace {

std::vector<simbus::Frame> uploads(uint8_t nodeId, const std::vector<SdoObject>& objects) {
    std::vector<simbus::Frame> frames;
    frames.reserve(objects.size());
    for (const SdoObject& o : objects)
        frames.push_back(simkit::BusPeer::frame(
            kSdoRequestBase + nodeId,
            {0x40, uint8_t(o.index), uint8_t(o.index >> 8), o.subIndex, 0, 0, 0, 0}));
    return frames;
}

}  // namespace

OtherMaster::OtherMaster(sim::Bus& bus, uint8_t nodeId, const std::vector<SdoObject>& objects,
                         std::chrono::milliseconds period)
    : objects_(objects.size()), sender_(bus, uploads(nodeId, objects), period) {}

size_t OtherMaster::readsOf(size_t k) const {
    // The reads go in turn from objects[0]: the first k of a round have one more.
    const auto sent = size_t(sender_.sent());
    return sent / objects_ + (k < sent % objects_ ? 1 : 0);
}

}  // namespace revadidatest

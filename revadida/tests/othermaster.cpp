#include "othermaster.h"

#include <utility>

#include "buspeer.h"
#include "librarysdolog.h"

namespace revadidatest {

OtherMaster::OtherMaster(sim::Bus& bus, uint8_t nodeId, std::vector<SdoObject> objects,
                         std::chrono::milliseconds period)
    : nodeId_(nodeId), objects_(std::move(objects)), period_(period) {
    thread_ = std::thread([this, &bus] { run(bus); });
}

OtherMaster::~OtherMaster() {
    stop_ = true;
    thread_.join();
}

size_t OtherMaster::readsOf(size_t k) const {
    // The reads go in turn from objects_[0]: the first k of a round have one more.
    const size_t sent = sent_;
    return sent / objects_.size() + (k < sent % objects_.size() ? 1 : 0);
}

void OtherMaster::run(sim::Bus& bus) {
    simkit::BusPeer peer(bus, 0, false);
    for (size_t i = 0; !stop_; ++i) {
        const SdoObject& o = objects_[i % objects_.size()];
        peer.send(simkit::BusPeer::frame(
            kSdoRequestBase + nodeId_,
            {0x40, uint8_t(o.index), uint8_t(o.index >> 8), o.subIndex, 0, 0, 0, 0}));
        ++sent_;
        std::this_thread::sleep_for(period_);
    }
}

}  // namespace revadidatest

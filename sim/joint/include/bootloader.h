// The joint's firmware side of an upgrade: which firmware runs (application, the switch into the
// boot loader, boot loader), the application's part of the switch (the guard object arms it, the
// switch frame starts it), and the boot loader itself with the flash it writes.
//
// The boot loader answers the query with its mode and version, erases the flash for an image
// size, takes one chunk per prepare (at a multiple of kChunkBytes, inside the erased size) in
// segmented data frames, and commits the chunk only when the checksum request carries the
// chunk's CRC-16 (polynomial 0x1021, initial 0). Erase, prepare and checksum get exactly one
// status reply each; a chunk half received is dropped by the next prepare. The start word leaves
// it: the joint then powers up its application. Frames: docs/upgrade.md; faults: jointfaults.h.
//
// Owned by one SimJoint and called on its thread only (no lock); replies go out through the
// sink passed to each call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "jointfaults.h"
#include "jointframe.h"
#include "nmtslave.h"

namespace simjoint {

enum class Firmware { Application, Switching, BootLoader };

class BootLoader {
public:
    using Sink = std::function<void(const JointFrame&)>;

    // The version the boot loader reports (most significant byte first in its reply).
    static constexpr uint32_t kVersion = 0x01000500;
    // The largest image it can erase.
    static constexpr uint32_t kFlashBytes = 16u << 20;

    explicit BootLoader(uint8_t nodeId) : nodeId_(nodeId) {}

    enum class Result {
        Application,       // not a boot frame: the application takes it
        Handled,           // taken (or ignored while the application does not run)
        StartApplication,  // the start word: the joint powers up its application
    };
    Result receive(const JointFrame& frame, Micros now, const BootFaults& faults, const Sink& sink);
    // Completes a switch that is due and sends late replies that are due.
    void tick(Micros now, const Sink& sink);

    // The guard object received the guard constant: the next switch frame is taken.
    void arm() { armed_ = true; }
    // Power-up: the application runs, unarmed; pending replies are forgotten. Flash stays.
    void powerUp();

    Firmware firmware() const { return firmware_; }
    bool armed() const { return armed_; }
    // The flash as the last erase left it and the chunks committed since: erasedSize() bytes,
    // 0xFF where nothing was committed.
    const std::vector<uint8_t>& flash() const { return flash_; }
    uint32_t erasedSize() const { return uint32_t(flash_.size()); }
    unsigned eraseCount() const { return eraseCount_; }
    // Bytes committed since the last erase (each chunk offset counted once).
    uint64_t committedBytes() const;
    // Writes flash() to path; "" or the reason it failed.
    std::string dump(const std::string& path) const;

private:
    enum class Chunk { None, Prepared, Receiving, Broken };

    Result bootFrame(const JointFrame& frame, Micros now, const BootFaults& faults,
                     const Sink& sink);
    void single(const uint8_t* d, Micros now, const BootFaults& faults, const Sink& sink);
    void firstFrame(const uint8_t* d, const BootFaults& faults);
    void consecutive(const uint8_t* d, const BootFaults& faults);
    void beginChunk(unsigned length, const uint8_t* bytes, unsigned count,
                    const BootFaults& faults);
    void take(const uint8_t* bytes, unsigned count, const BootFaults& faults);
    bool erase(uint32_t size);
    bool prepare(uint32_t offset);
    bool checksum(uint16_t crc);
    void reply(BootRequest request, bool ok, Micros now, const BootFaults& faults,
               const Sink& sink);

    const uint8_t nodeId_;
    Firmware firmware_ = Firmware::Application;
    bool armed_ = false;
    Micros switchDoneAt_{0};

    bool erased_ = false;
    std::vector<uint8_t> flash_;
    unsigned eraseCount_ = 0;
    std::map<uint32_t, uint32_t> committed_;  // chunk offset -> length

    Chunk chunk_ = Chunk::None;
    uint32_t chunkOffset_ = 0;
    unsigned chunkLength_ = 0;
    uint8_t nextSequence_ = 0;
    std::vector<uint8_t> received_;

    struct Late {
        Micros due;
        JointFrame frame;
    };
    std::deque<Late> late_;
};

// CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final XOR; computed bit by
// bit here, independently of the upgrade library's table.
uint16_t crc16Xmodem(const uint8_t* data, size_t length);

}  // namespace simjoint

// Frames per second between two USB-CAN stand-in adapters through an in-process simulator at
// 1000 kbit/s: unpaced (what the simulator itself can carry) and paced at the real bit rate,
// each beside the bus's theoretical frame rate for the same frames (8 data bytes, 11-bit
// identifier, no stuff bits). Prints figures; never fails on time.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "simbusprotocol.h"
#include "testbench.h"
#include "vcidevicetable.h"

namespace {

constexpr uint32_t kType = VCI_DEVICE_TYPE_USBCAN;
constexpr uint32_t kBitrate = 1000000;

bool bringUp(controlcan::VciDeviceTable& table) {
    VciInitConfig config{0x80000008, 0xFFFFFFFF, 0, 1, 0x00, 0x14, 0};  // 1000 kbit/s
    return table.openDevice(kType, 0) == 1 && table.initCan(kType, 0, 0, &config) == 1 &&
           table.startCan(kType, 0, 0) == 1;
}

// Sends count frames from one adapter and receives them on the other; frames per second.
double measure(bool pacing, uint32_t count) {
    std::vector<std::string> args{"--rate", std::to_string(kBitrate), "--no-joints"};
    if (pacing) args.emplace_back("--pacing");
    simkit::TestBench bench(args);
    controlcan::VciDeviceTable sender;
    controlcan::VciDeviceTable receiver;
    if (!bringUp(sender) || !bringUp(receiver)) {
        std::fprintf(stderr, "simbus_framerate: cannot open the adapters\n");
        return 0;
    }
    const auto begin = std::chrono::steady_clock::now();
    std::thread tx([&] {
        VciCanFrame frame{};
        frame.id = 0x181;
        frame.dataLen = 8;
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(frame.data, &i, 4);
            sender.transmit(kType, 0, 0, &frame, 1);
        }
    });
    uint32_t received = 0;
    VciCanFrame batch[100];
    while (received < count) {
        const uint32_t n = receiver.receive(kType, 0, 0, batch, 100, 2000);
        if (n == 0 || n == VCI_DEVICE_ERROR) break;
        received += n;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    tx.join();
    if (received != count)
        std::fprintf(stderr, "simbus_framerate: %u of %u frames arrived\n", received, count);
    return received / seconds;
}

}  // namespace

int main() {
    simbus::Frame frame;
    frame.id = 0x181;
    frame.len = 8;
    const double theoretical = double(kBitrate) / simbus::frameBits(frame);
    std::printf("bus at %u bit/s, 8-byte frames of %u bits: theoretical %.0f frames/s\n", kBitrate,
                simbus::frameBits(frame), theoretical);
    const double unpaced = measure(false, 200000);
    std::printf("unpaced: %10.0f frames/s (%.1f x the bus)\n", unpaced, unpaced / theoretical);
    const double paced = measure(true, 20000);
    std::printf("paced:   %10.0f frames/s (%.1f %% of the bus)\n", paced,
                100 * paced / theoretical);
    return 0;
}

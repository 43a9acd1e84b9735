// SDO reads per second from one simulated joint through each adapter kind, with the simulated bus
// paced at 1000 kbit/s and unpaced: expedited reads of 0x1000 (4 bytes) and segmented reads of the
// device name (20 bytes) and the hardware version (64 bytes). Each figure is printed beside the
// bus limit of its transfer (every frame of it at the bus rate) and beside the bare-client
// reference of the same run: the same reads by a client that speaks the simulator's socket
// directly. The difference of the two per transfer is what the adapter path and the joint library
// add to a transfer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "baresdoclient.h"
#include "revadida.h"
#include "revadida_accessors.h"
#include "simbusprotocol.h"
#include "testbench.h"

namespace {

constexpr uint32_t kBitrate = 1000000;
constexpr uint8_t kJoint = 1;
constexpr auto kRun = std::chrono::milliseconds(1500);
constexpr int kWarmUp = 20;
// Goals: paced, this share of the bus limit; unpaced, this many expedited reads per second
// (half as many again as an independent master reached through the same simulator); added to a
// transfer beyond the bare client's round trip, at most this many microseconds.
constexpr double kPacedShareGoal = 0.85;
constexpr double kUnpacedGoal = 1.5 * 7250;
constexpr double kAddedGoalUs = 20;

const std::string kDeviceName(20, 'N');
const std::string kHardwareVersion(64, 'H');

struct Transfer {
    const char* name;
    uint16_t index;
    int bytes;
    // One read through the joint library; 0 on success.
    int (*read)(uint16_t index);
};

int readExpedited(uint16_t index) {
    uint32_t value = 0;
    return revadida_readDirectory(0, kJoint, index, 0, REVADIDA_UINT32, &value, 100);
}

int readString(uint16_t index) {
    char text[64];
    return index == 0x1008 ? revadida_getDeviceName(0, kJoint, text, 100)
                           : revadida_getHardwareVersion(0, kJoint, text, 100);
}

const Transfer kTransfers[] = {
    {"expedited 4 B", 0x1000, 4, readExpedited},
    {"segmented 20 B", 0x1008, 20, readString},
    {"segmented 64 B", 0x1009, 64, readString},
};

// Frames of one upload: the initiate pair, then a pair per segment of 7 bytes.
int framesOf(const Transfer& transfer) {
    return transfer.bytes <= 4 ? 2 : 2 + 2 * ((transfer.bytes + 6) / 7);
}

double busLimit(const Transfer& transfer) {
    simbus::Frame sdoFrame;
    sdoFrame.id = 0x601;
    sdoFrame.len = 8;
    return double(kBitrate) / (framesOf(transfer) * double(simbus::frameBits(sdoFrame)));
}

struct Kind {
    revadida_DeviceType type;
    const char* name;
};

const Kind kKinds[] = {{REVADIDA_DEV_CONTROLCAN, "ControlCAN (4)"},
                       {REVADIDA_DEV_CANABLE, "CANable (11)"},
                       {REVADIDA_DEV_ZLG_CANFD, "ZLG CAN-FD (42)"}};

struct Rate {
    double perSecond = -1;  // < 0: the adapter did not open
    int failures = 0;
};

// Runs one() back to back for kRun after a warm-up; one returns true on success.
template <class One>
Rate measure(One one) {
    for (int i = 0; i < kWarmUp; ++i) one();
    Rate rate;
    long count = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kRun) {
        if (one())
            ++count;
        else
            ++rate.failures;
    }
    rate.perSecond =
        count / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rate;
}

void printHeader() {
    std::printf("%-7s %-15s %-20s %11s %9s %11s %9s %9s\n", "pacing", "transfer", "path",
                "transfers/s", "of limit", "bus limit", "added us", "failures");
}

// bare: the reference rate of the same transfer in this run (0 for the reference row itself).
void printRow(const char* pacing, const Transfer& transfer, const char* path, const Rate& rate,
              double bare) {
    if (rate.perSecond < 0) {
        std::printf("%-7s %-15s %-20s %11s\n", pacing, transfer.name, path, "(no adapter)");
        return;
    }
    const double limit = busLimit(transfer);
    char added[16] = "-";
    if (bare > 0 && rate.perSecond > 0)
        std::snprintf(added, sizeof added, "%.1f", 1e6 / rate.perSecond - 1e6 / bare);
    std::printf("%-7s %-15s %-20s %11.0f %8.1f%% %11.0f %9s %9d\n", pacing, transfer.name, path,
                rate.perSecond, 100.0 * rate.perSecond / limit, limit, added, rate.failures);
}

}  // namespace

int main() {
    std::printf("SDO reads from one simulated joint, %u bit/s, %.1f s per figure\n", kBitrate,
                std::chrono::duration<double>(kRun).count());
    std::printf(
        "bus limit: every frame of the transfer (8 data bytes, no stuff bits) at the bus "
        "rate; added us: per transfer beyond the bare client's\n");
    std::printf(
        "goals: paced >= %.0f%% of the limit (kinds 4 and 42); unpaced expedited >= %.0f/s;"
        " added < %.0f us\n\n",
        100 * kPacedShareGoal, kUnpacedGoal, kAddedGoalUs);
    printHeader();
    for (const bool pacing : {true, false}) {
        std::vector<std::string> args{"--rate",
                                      std::to_string(kBitrate),
                                      "--joints",
                                      "0:" + std::to_string(kJoint),
                                      "--device-name",
                                      kDeviceName,
                                      "--hardware-version",
                                      kHardwareVersion};
        if (pacing) args.emplace_back("--pacing");
        simkit::TestBench bench(args);
        const char* paced = pacing ? "1000k" : "off";
        constexpr size_t kCount = std::size(kTransfers);
        std::vector<Rate> bare(kCount);
        {
            benchsdo::BareSdoClient client(bench.socketPath(), kJoint, kBitrate);
            for (size_t i = 0; i < kCount && client.ready(); ++i)
                bare[i] = measure(
                    [&] { return client.upload(kTransfers[i].index, 0) == kTransfers[i].bytes; });
        }
        std::vector<std::vector<Rate>> rates(std::size(kKinds), std::vector<Rate>(kCount));
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            if (revadida_initDLL(kKinds[k].type, 0, REVADIDA_BAUD_1000K, false,
                                 REVADIDA_DBAUD_1M) != 0)
                continue;
            for (size_t i = 0; i < kCount; ++i)
                rates[k][i] = measure([&] { return kTransfers[i].read(kTransfers[i].index) == 0; });
            revadida_freeDLL(0);
        }
        for (size_t i = 0; i < kCount; ++i) {
            printRow(paced, kTransfers[i], "bare socket client", bare[i], 0);
            for (size_t k = 0; k < std::size(kKinds); ++k)
                printRow(paced, kTransfers[i], kKinds[k].name, rates[k][i], bare[i].perSecond);
        }
    }
    return 0;
}

// SDO expedited reads per second from one simulated joint, through each adapter kind, with the
// simulated bus paced at 1000 kbit/s and unpaced, printed beside the bus limit (a transfer is
// two frames: request and answer) and beside the bare-client reference of the same run: the same
// reads by a client that speaks the simulator's socket directly.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "baresdoclient.h"
#include "revadida.h"
#include "simbusprotocol.h"
#include "testbench.h"

namespace {

constexpr uint32_t kBitrate = 1000000;
constexpr uint8_t kJoint = 1;
constexpr auto kRun = std::chrono::seconds(2);

struct Kind {
    revadida_DeviceType type;
    const char* name;
};

double transfersPerSecond(revadida_DeviceType type, int& failures) {
    if (revadida_initDLL(type, 0, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M) != 0) return -1;
    uint32_t value = 0;
    for (int i = 0; i < 20; ++i)
        revadida_readDirectory(0, kJoint, 0x1000, 0, REVADIDA_UINT32, &value, 100);
    long count = 0;
    failures = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kRun) {
        if (revadida_readDirectory(0, kJoint, 0x1000, 0, REVADIDA_UINT32, &value, 100) == 0)
            ++count;
        else
            ++failures;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    revadida_freeDLL(0);
    return double(count) / seconds;
}

double bareClientPerSecond(const std::string& socketPath, int& failures) {
    benchsdo::BareSdoClient client(socketPath, kJoint, kBitrate);
    if (!client.ready()) return -1;
    simbus::Frame answer;
    for (int i = 0; i < 20; ++i) client.uploadOnce(answer);
    long count = 0;
    failures = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kRun) {
        if (client.uploadOnce(answer))
            ++count;
        else
            ++failures;
    }
    return double(count) /
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// rate < 0: the adapter did not open.
void printRow(const char* pacing, const char* name, double rate, double limit, int failures) {
    if (rate < 0)
        std::printf("%-10s %-22s %14s\n", pacing, name, "(no adapter)");
    else
        std::printf("%-10s %-22s %14.0f %9.1f%% %9d\n", pacing, name, rate, 100.0 * rate / limit,
                    failures);
}

}  // namespace

int main() {
    simbus::Frame sdoFrame;
    sdoFrame.id = 0x601;
    sdoFrame.len = 8;
    const double limit = double(kBitrate) / (2.0 * simbus::frameBits(sdoFrame));
    std::printf("SDO expedited reads (0x1000, uint32) from one simulated joint, %u bit/s\n",
                kBitrate);
    std::printf("bus limit: %.0f transfers/s (2 frames of %u bits each, no stuff bits)\n\n", limit,
                simbus::frameBits(sdoFrame));
    std::printf("%-10s %-22s %14s %10s %9s\n", "pacing", "adapter", "transfers/s", "of limit",
                "failures");
    const Kind kinds[] = {{REVADIDA_DEV_CONTROLCAN, "ControlCAN (4)"},
                          {REVADIDA_DEV_CANABLE, "CANable (11)"},
                          {REVADIDA_DEV_ZLG_CANFD, "ZLG CAN-FD (42)"}};
    for (const bool pacing : {true, false}) {
        std::vector<std::string> args{"--rate", std::to_string(kBitrate), "--joints",
                                      "0:" + std::to_string(kJoint)};
        if (pacing) args.emplace_back("--pacing");
        simkit::TestBench bench(args);
        const char* paced = pacing ? "1000k" : "off";
        int failures = 0;
        printRow(paced, "bare socket client", bareClientPerSecond(bench.socketPath(), failures),
                 limit, failures);
        for (const Kind& kind : kinds) {
            const double rate = transfersPerSecond(kind.type, failures);
            printRow(paced, kind.name, rate, limit, failures);
        }
    }
    return 0;
}

// vk_simctl: a running vk_jointsim reached from a shell script, as one more participant of its
// socket. Used by scripts/run, the end-to-end tests and the whole-program benchmark.
//
//   vk_simctl [--socket PATH] control TEXT    one control command; prints the reply, exit 0 when
//                                             it begins with "ok"
//   vk_simctl [--socket PATH] list            one line per bus: "bus N rate=BIT/S
//   gsusb=free|in-use|unplugged" vk_simctl [--socket PATH] send BUS ID#HEX [COUNT [GAPMS]]
//                                             joins bus BUS at its rate as a tool and sends the
//                                             frame (standard id in hex, up to 8 data bytes)
//                                             COUNT times (0: until stopped), GAPMS apart (100)
//
// Without --socket the simulator's default place ($VK_SIMBUS, ...) is used. Exit 2 on a usage
// error, 1 when the simulator cannot be reached or refuses.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "simbusclient.h"
#include "simbusprotocol.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

int usage() {
    std::fputs(
        "usage: vk_simctl [--socket PATH] control TEXT | list | send BUS ID#HEX [COUNT [GAPMS]]\n",
        stderr);
    return 2;
}

// "123#DEADBEEF": a standard identifier in hex and up to 8 data bytes in hex.
bool parseFrame(const std::string& text, simbus::Frame& frame) {
    const size_t hash = text.find('#');
    if (hash == std::string::npos || hash == 0) return false;
    const std::string idText = text.substr(0, hash);
    char* end = nullptr;
    const unsigned long id = std::strtoul(idText.c_str(), &end, 16);
    if (*end != '\0' || id > 0x7FF) return false;
    const std::string hex = text.substr(hash + 1);
    if (hex.size() % 2 != 0 || hex.size() > 16) return false;
    frame.id = uint32_t(id);
    frame.len = uint8_t(hex.size() / 2);
    for (size_t i = 0; i < frame.len; ++i) {
        const std::string byte = hex.substr(2 * i, 2);
        frame.data[i] = uint8_t(std::strtoul(byte.c_str(), &end, 16));
        if (*end != '\0') return false;
    }
    return true;
}

int send(simbus::Client& client, const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 5) return usage();
    simbus::Frame frame;
    if (!parseFrame(args[2], frame)) return usage();
    const int bus = std::atoi(args[1].c_str());
    const long count = args.size() > 3 ? std::atol(args[3].c_str()) : 1;
    const long gapMs = args.size() > 4 ? std::atol(args[4].c_str()) : 100;
    if (bus < 0 || bus > 255 || count < 0 || gapMs < 0) return usage();
    const auto hello = client.hello(simbus::Kind::Tool, uint8_t(bus), "vk_simctl");
    if (!hello || hello->status != simbus::HelloStatus::Ok || !client.start(hello->bitrate)) {
        std::fprintf(stderr, "vk_simctl: cannot join bus %d\n", bus);
        return 1;
    }
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    for (long sent = 0; (count == 0 || sent < count) && !stopRequested; ++sent) {
        if (!client.sendFrame(frame)) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    // The bus has taken every frame once the simulator answers a request sent after them.
    return client.control("faults") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string socketPath;
    if (args.size() >= 2 && args[0] == "--socket") {
        socketPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return usage();

    simbus::Client client;
    if (!(socketPath.empty() ? client.connect() : client.connect(socketPath))) {
        std::fputs("vk_simctl: no simulator listens there\n", stderr);
        return 1;
    }
    if (args[0] == "control" && args.size() == 2) {
        const auto reply = client.control(args[1], 10000);
        if (!reply) return 1;
        std::printf("%s\n", reply->c_str());
        return reply->rfind("ok", 0) == 0 ? 0 : 1;
    }
    if (args[0] == "list" && args.size() == 1) {
        const auto buses = client.list();
        if (!buses) return 1;
        for (size_t i = 0; i < buses->size(); ++i) {
            std::printf("bus %zu rate=%u gsusb=%s\n", i, unsigned((*buses)[i].bitrate),
                        simbus::gsUsbStateName((*buses)[i].gsUsb));
        }
        return 0;
    }
    if (args[0] == "send") return send(client, args);
    return usage();
}

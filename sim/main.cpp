// vk_jointsim: hosts the simulated CAN buses (and, through its modules, what lives on them)
// until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <string>

#include "simhost.h"

int main(int argc, char** argv) {
    // Signals are taken by sigwait below, never by another thread: blocked before any thread
    // (of the simulator or of a module) exists, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::SimHost host;
    std::string error;
    switch (host.start(std::vector<std::string>(argv + 1, argv + argc), error)) {
        case sim::SimHost::Start::Running:
            break;
        case sim::SimHost::Start::Help:
            std::fputs(host.usage(argv[0]).c_str(), stdout);
            return 0;
        case sim::SimHost::Start::BadOptions:
            std::fprintf(stderr, "vk_jointsim: %s\n%s", error.c_str(), host.usage(argv[0]).c_str());
            return 2;
        case sim::SimHost::Start::Failed:
            std::fprintf(stderr, "vk_jointsim: %s\n", error.c_str());
            return 1;
    }
    sim::Simulator& simulator = host.simulator();
    for (size_t i = 0; i < simulator.busCount(); ++i)
        std::printf("vk_jointsim: bus %zu at %u bit/s%s\n", i, simulator.bus(i).bitrate(),
                    host.paced() ? ", paced" : "");
    std::printf("vk_jointsim: listening on %s\n", simulator.socketPath().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    host.stop();
    return 0;
}

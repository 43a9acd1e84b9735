// vk_jointsim: hosts the simulated CAN buses (and, through its modules, what lives on them)
// until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "commandregistry.h"
#include "optiontable.h"
#include "simmodule.h"
#include "simulator.h"

namespace {

bool parseRates(const std::string& text, std::vector<uint32_t>& rates, std::string& error) {
    rates.clear();
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto rate = sim::parseNumber(item);
        if (!rate || *rate <= 0 || *rate > 1000000) {
            error = "bit rates are 1..1000000 bit/s";
            return false;
        }
        rates.push_back(static_cast<uint32_t>(*rate));
    }
    if (rates.empty()) error = "no bit rate";
    return !rates.empty();
}

}  // namespace

int main(int argc, char** argv) {
    // Signals are taken by sigwait below, never by another thread: blocked before any thread
    // (of the simulator or of a module) exists, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::SimulatorConfig config;
    unsigned busCount = 1;
    std::vector<uint32_t> rates{1000000};
    std::vector<std::string> startupCommands;
    bool help = false;

    sim::OptionTable options;
    options.add({"socket", "PATH",
                 "socket path (default $VK_SIMBUS or $XDG_RUNTIME_DIR/vk-simbus.sock)",
                 [&](const std::string& v, std::string&) {
                     config.socketPath = v;
                     return true;
                 }});
    options.add({"buses", "N", "number of buses (default 1)",
                 [&](const std::string& v, std::string& error) {
                     const auto n = sim::parseNumber(v);
                     if (!n || *n < 1 || *n > 255) {
                         error = "1..255 buses";
                         return false;
                     }
                     busCount = static_cast<unsigned>(*n);
                     return true;
                 }});
    options.add(
        {"rate", "BIT/S[,BIT/S...]", "bus bit rate, one for all or one per bus (default 1000000)",
         [&](const std::string& v, std::string& error) { return parseRates(v, rates, error); }});
    options.add({"pacing", "", "deliver frames at the real bit rate",
                 [&](const std::string&, std::string&) {
                     config.pacing = true;
                     return true;
                 }});
    options.add({"pcap", "FILE",
                 "capture every frame (several buses: bus N in FILE with .N before its extension)",
                 [&](const std::string& v, std::string&) {
                     config.pcapPath = v;
                     return true;
                 }});
    options.add({"fault", "COMMAND", "a control command run at start-up (repeatable)",
                 [&](const std::string& v, std::string&) {
                     startupCommands.push_back(v);
                     return true;
                 }});
    options.add({"tick-us", "N", "period of the participants' tick in microseconds (default 1000)",
                 [&](const std::string& v, std::string& error) {
                     const auto n = sim::parseNumber(v);
                     if (!n || *n < 100 || *n > 1000000) {
                         error = "100..1000000 microseconds";
                         return false;
                     }
                     config.tickUs = static_cast<uint32_t>(*n);
                     return true;
                 }});
    options.add({"help", "", "this text", [&](const std::string&, std::string&) {
                     help = true;
                     return true;
                 }});

    auto modules = sim::makeSimModules();
    for (auto& module : modules) module->addOptions(options);

    std::string error;
    if (!options.parse(argc, argv, error)) {
        std::fprintf(stderr, "vk_jointsim: %s\n%s", error.c_str(), options.usage(argv[0]).c_str());
        return 2;
    }
    if (help) {
        std::fputs(options.usage(argv[0]).c_str(), stdout);
        return 0;
    }
    if (rates.size() != 1 && rates.size() != busCount) {
        std::fprintf(stderr, "vk_jointsim: --rate gives %zu rates for %u buses\n", rates.size(),
                     busCount);
        return 2;
    }
    config.bitrates.assign(busCount, rates.front());
    if (rates.size() == busCount) config.bitrates = rates;

    sim::Simulator simulator;
    if (!simulator.start(config, error)) {
        std::fprintf(stderr, "vk_jointsim: %s\n", error.c_str());
        return 1;
    }
    size_t started = 0;
    for (; started < modules.size(); ++started) {
        if (!modules[started]->start(simulator, error)) {
            std::fprintf(stderr, "vk_jointsim: %s\n", error.c_str());
            break;
        }
    }
    bool ok = started == modules.size();
    for (size_t i = 0; ok && i < startupCommands.size(); ++i) {
        const std::string reply = simulator.execute(startupCommands[i]);
        if (reply.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "vk_jointsim: --fault \"%s\": %s\n", startupCommands[i].c_str(),
                         reply.c_str());
            ok = false;
        }
    }
    if (ok) {
        for (size_t i = 0; i < simulator.busCount(); ++i)
            std::printf("vk_jointsim: bus %zu at %u bit/s%s\n", i, simulator.bus(i).bitrate(),
                        config.pacing ? ", paced" : "");
        std::printf("vk_jointsim: listening on %s\n", simulator.socketPath().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
    }
    while (started > 0) modules[--started]->stop();
    simulator.stop();
    return ok ? 0 : 1;
}

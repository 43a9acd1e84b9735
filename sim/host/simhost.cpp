/*
 * Builds a simulator and its modules from command-line words. The constructor registers the host's
 * own options, then each module's, into one table; start() parses the words, resolves one bit rate
 * per bus, starts the simulator, starts the modules in order, then runs each --fault command, and
 * on any failure stops whatever already started. started_ counts the modules that started, which
 * is what stop() unwinds and module<M>() searches.
 */
#include "simhost.h"

#include <sstream>

#include "commandregistry.h"

namespace sim {

namespace {

bool parseRates(const std::string& text, std::vector<uint32_t>& rates, std::string& error) {
    // Clearing first makes a repeated --rate replace the earlier list instead of extending it.
    rates.clear();
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto rate = parseNumber(item);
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

SimHost::SimHost() : modules_(makeSimModules()) {
    addOwnOptions();
    for (auto& module : modules_) module->addOptions(options_);
}

SimHost::~SimHost() { stop(); }

void SimHost::addOwnOptions() {
    options_.add({"socket", "PATH",
                  "socket path (default $VK_SIMBUS, $XDG_RUNTIME_DIR/vk-simbus.sock or "
                  "${TMPDIR:-/tmp}/vk-simbus-<uid>/vk-simbus.sock)",
                  [this](const std::string& v, std::string&) {
                      config_.socketPath = v;
                      return true;
                  }});
    options_.add({"buses", "N", "number of buses (default 1)",
                  [this](const std::string& v, std::string& error) {
                      const auto n = parseNumber(v);
                      if (!n || *n < 1 || *n > 255) {
                          error = "1..255 buses";
                          return false;
                      }
                      busCount_ = static_cast<unsigned>(*n);
                      return true;
                  }});
    options_.add({"rate", "BIT/S[,BIT/S...]",
                  "bus bit rate, one for all or one per bus (default 1000000)",
                  [this](const std::string& v, std::string& error) {
                      return parseRates(v, rates_, error);
                  }});
    options_.add({"pacing", "", "deliver frames at the real bit rate",
                  [this](const std::string&, std::string&) {
                      config_.pacing = true;
                      return true;
                  }});
    options_.add({"pcap", "FILE",
                  "capture every frame (several buses: bus N in FILE with .N before its extension)",
                  [this](const std::string& v, std::string&) {
                      config_.pcapPath = v;
                      return true;
                  }});
    options_.add({"fault", "COMMAND", "a control command run at start-up (repeatable)",
                  [this](const std::string& v, std::string&) {
                      startupCommands_.push_back(v);
                      return true;
                  }});
    options_.add({"tick-us", "N", "period of the participants' tick in microseconds (default 1000)",
                  [this](const std::string& v, std::string& error) {
                      const auto n = parseNumber(v);
                      if (!n || *n < 100 || *n > 1000000) {
                          error = "100..1000000 microseconds";
                          return false;
                      }
                      config_.tickUs = static_cast<uint32_t>(*n);
                      return true;
                  }});
    options_.add({"help", "", "this text", [this](const std::string&, std::string&) {
                      help_ = true;
                      return true;
                  }});
}

std::string SimHost::usage(const std::string& program) const { return options_.usage(program); }

SimHost::Start SimHost::start(const std::vector<std::string>& args, std::string& error) {
    // The parser takes argv as main receives it, so a program name goes first; the pointers borrow
    // from args and are used only during parse().
    std::vector<char*> argv{const_cast<char*>("vk_jointsim")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    if (!options_.parse(int(argv.size()), argv.data(), error)) return Start::BadOptions;
    // --help returns before any check or start, so nothing runs.
    if (help_) return Start::Help;
    if (rates_.size() != 1 && rates_.size() != busCount_) {
        error = "--rate gives " + std::to_string(rates_.size()) + " rates for " +
                std::to_string(busCount_) + " buses";
        return Start::BadOptions;
    }
    // One rate serves every bus, and a list as long as the bus count replaces it: --buses 3 --rate
    // 500000 gives three 500000 entries, --buses 2 --rate 250000,500000 gives those two.
    config_.bitrates.assign(busCount_, rates_.front());
    if (rates_.size() == busCount_) config_.bitrates = rates_;

    if (!simulator_.start(config_, error)) return Start::Failed;
    // started_ grows only after a module starts, so when module k fails, stop() stops modules k-1
    // down to 0 and then the simulator; the failing module's stop() is not called.
    for (; started_ < modules_.size(); ++started_) {
        if (!modules_[started_]->start(simulator_, error)) {
            stop();
            return Start::Failed;
        }
    }
    // Start-up faults run after every module has started, so words such as "joint" exist; any
    // reply not beginning with "ok" fails the whole start.
    for (const auto& command : startupCommands_) {
        const std::string reply = simulator_.execute(command);
        if (reply.rfind("ok", 0) != 0) {
            error = "--fault \"" + command + "\": " + reply;
            stop();
            return Start::Failed;
        }
    }
    return Start::Running;
}

void SimHost::stop() {
    while (started_ > 0) modules_[--started_]->stop();
    simulator_.stop();
}

}  // namespace sim

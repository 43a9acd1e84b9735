/*
 * Runs the simulated buses and the participant server and holds the adapter faults that
 * participants are told about. start() checks the bit rates and resolves and checks the socket
 * location. It listens, creates one Bus per bit rate sharing a common time origin, and only then
 * runs the server. Participants pass through admit() and leave through connectionEnded(). mutex_
 * guards the admitted list, the fault map and the USB device map, and connectionsChanged_ lets
 * setUsbDevice() wait until displaced connections are gone. The built-in control commands read and
 * change faults and drop rates through the same methods.
 */
#include "simulator.h"

#include <algorithm>

#include "connection.h"
#include "socketaccess.h"

namespace sim {

using simbus::Kind;

namespace {

// The vendor calls an adapter kind's faults may name.
struct AdapterKind {
    // The word used by kind= in commands and in faultsQuery() output.
    const char* word;
    Kind kind;
    std::vector<std::string> calls;
};

const std::vector<AdapterKind>& adapterKinds() {
    static const std::vector<AdapterKind> kinds = {
        {"controlcan",
         Kind::ControlCan,
         {"VCI_OpenDevice", "VCI_CloseDevice", "VCI_InitCAN", "VCI_ReadBoardInfo", "VCI_StartCAN",
          "VCI_ClearBuffer", "VCI_Transmit", "VCI_Receive"}},
        {"zlg",
         Kind::Zlg,
         {"ZCAN_OpenDevice", "ZCAN_CloseDevice", "ZCAN_SetValue", "ZCAN_InitCAN", "ZCAN_StartCAN",
          "ZCAN_Transmit", "ZCAN_Receive"}},
    };
    return kinds;
}

const AdapterKind* findKind(Kind kind) {
    for (const auto& k : adapterKinds())
        if (k.kind == kind) return &k;
    return nullptr;
}

// With several buses the bus index goes before the extension. For 2 buses, "trace.pcap" gives
// "trace.0.pcap" and "trace.1.pcap". A dot before the last slash is not an extension, so
// "a.b/trace" gives "a.b/trace.1". An empty path or a single bus keeps the path unchanged.
std::string pcapPathOfBus(const std::string& path, size_t bus, size_t busCount) {
    if (path.empty() || busCount == 1) return path;
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    return stem + "." + std::to_string(bus) + extension;
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
    return out;
}

}  // namespace

Simulator::Simulator() { registerBuiltinCommands(); }

Simulator::~Simulator() { stop(); }

bool Simulator::start(const SimulatorConfig& config, std::string& error) {
    if (running_) {
        error = "already running";
        return false;
    }
    // Rejects no buses, more than 255, or any bit rate of 0.
    if (config.bitrates.empty() || config.bitrates.size() > 255 ||
        std::count(config.bitrates.begin(), config.bitrates.end(), 0u) != 0) {
        error = "between 1 and 255 buses, each with a bit rate above 0";
        return false;
    }
    // Only the default location carries a private directory to check. An explicit path is used as
    // given.
    const simbus::SocketLocation location = config.socketPath.empty()
                                                ? simbus::defaultSocketLocation()
                                                : simbus::SocketLocation{config.socketPath, ""};
    if (!location.privateDir.empty() && !simbus::checkPrivateDir(location.privateDir, true, error))
        return false;
    if (!server_.listen(location.path, error)) return false;
    socketPath_ = location.path;
    // One origin shared by every bus, so frame time stamps on different buses are comparable.
    origin_ = std::chrono::steady_clock::now();
    for (size_t i = 0; i < config.bitrates.size(); ++i) {
        BusOptions options;
        options.pacing = config.pacing;
        options.tickUs = config.tickUs;
        options.pcapPath = pcapPathOfBus(config.pcapPath, i, config.bitrates.size());
        buses_.push_back(
            std::make_unique<Bus>(static_cast<unsigned>(i), config.bitrates[i], options, origin_));
        buses_.back()->setRoomListener([this] { server_.busHasRoom(); });
        if (!buses_.back()->run(error)) {
            running_ = true;  // so that stop() undoes the partial start
            stop();
            return false;
        }
    }
    running_ = true;
    // The server starts only once every bus runs, so no participant can be admitted to a bus that
    // does not exist yet.
    if (!server_.run(error)) {
        stop();
        return false;
    }
    return true;
}

void Simulator::stop() {
    // exchange() makes a second stop(), including the one from the destructor, do nothing beyond
    // the server stop.
    if (!running_.exchange(false)) {
        server_.stop();  // a start that failed before the buses may have listened
        return;
    }
    // The server stops before the buses halt, so no connection is left feeding a halted bus.
    server_.stop();
    for (auto& bus : buses_) bus->halt();
    buses_.clear();
}

void Simulator::connectionEnded(Connection* connection) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        admitted_.erase(std::remove(admitted_.begin(), admitted_.end(), connection),
                        admitted_.end());
    }
    // Notified after the lock is released; setUsbDevice() waits on this.
    connectionsChanged_.notify_all();
}

// Always posts a HelloReply: a status byte, three zero bytes and the bus bit rate. The bit rate is
// 0 for a bus index out of range. A GsUsb participant must claim the bus's USB device; other kinds
// are refused while their fault state says unplugged. operator[] creates an empty fault entry for
// a new kind and bus, which faultsQuery() prints nothing for.
Simulator::Admission Simulator::admit(Connection& connection, Kind kind, unsigned bus) {
    std::lock_guard<std::mutex> lock(mutex_);
    Admission admission;
    uint32_t bitrate = 0;
    if (bus < buses_.size()) {
        bitrate = buses_[bus]->bitrate();
        admission.status = simbus::HelloStatus::Ok;
        if (kind == Kind::GsUsb) {
            auto it = usbDevices_.find(bus);
            UsbDevice* device = it == usbDevices_.end() ? nullptr : it->second;
            admission.status = device ? device->claim(&connection) : simbus::HelloStatus::Unplugged;
            if (admission.status == simbus::HelloStatus::Ok) admission.usbDevice = device;
        } else if (faults_[{kind, bus}].unplugged) {
            admission.status = simbus::HelloStatus::Unplugged;
        }
    }
    simbus::Writer reply;
    reply.u8(static_cast<uint8_t>(admission.status)).u8(0).u8(0).u8(0).u32(bitrate);
    connection.post(simbus::MsgType::HelloReply, reply.data());
    if (admission.status == simbus::HelloStatus::Ok) {
        connection.kind_ = kind;
        connection.bus_ = bus;
        admitted_.push_back(&connection);
        // Sent under mutex_ right after the reply, so a concurrent setFaults() cannot slip a
        // change in between.
        connection.sendFaults(faults_[{kind, bus}]);
    }
    return admission;
}

// Replacing a device shuts down every GsUsb connection on that bus and blocks until
// connectionEnded() has removed them all. The wait releases mutex_ meanwhile. Setting the first
// device, or the same one again, returns at once.
void Simulator::setUsbDevice(size_t bus, UsbDevice* device) {
    std::unique_lock<std::mutex> lock(mutex_);
    UsbDevice* old = usbDevices_[bus];
    usbDevices_[bus] = device;
    if (!old || old == device) return;
    auto holdsOld = [&](const Connection* c) { return c->kind_ == Kind::GsUsb && c->bus_ == bus; };
    for (Connection* c : admitted_)
        if (holdsOld(c)) c->shutdown();
    connectionsChanged_.wait(
        lock, [&] { return std::none_of(admitted_.begin(), admitted_.end(), holdsOld); });
}

simbus::GsUsbState Simulator::usbState(size_t bus) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = usbDevices_.find(bus);
    return it == usbDevices_.end() || !it->second ? simbus::GsUsbState::Unplugged
                                                  : it->second->state();
}

simbus::FaultState Simulator::faults(Kind kind, unsigned bus) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // find() rather than operator[], so a query adds no entry.
    auto it = faults_.find({kind, bus});
    return it == faults_.end() ? simbus::FaultState() : it->second;
}

void Simulator::setFaults(Kind kind, unsigned bus, const simbus::FaultState& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[{kind, bus}] = state;
    // Queued only: a participant that does not read cannot hold up this lock.
    for (Connection* c : admitted_)
        if (c->kind_ == kind && c->bus_ == bus) c->sendFaults(state);
}

// Each change reads the current state, edits it and writes the whole state back. The read and
// write take mutex_ separately. A query with no argument answers, for example, "unplugged=off
// fail=VCI_Transmit".
std::string Simulator::adapterCommand(const Command& command) {
    const AdapterKind* kind = nullptr;
    for (const auto& k : adapterKinds())
        if (command.has("kind") && command.options.at("kind") == k.word) kind = &k;
    const auto bus = command.number("bus");
    if (!kind) return commandError("kind= must be controlcan or zlg");
    if (!bus || *bus < 0 || *bus > 255) return commandError("bus= must be a bus number");
    const unsigned busIndex = static_cast<unsigned>(*bus);
    simbus::FaultState state = faults(kind->kind, busIndex);
    const std::string what = command.arg(0);
    if (what.empty()) {
        std::vector<std::string> calls(state.failingCalls.begin(), state.failingCalls.end());
        return commandOk(std::string("unplugged=") + (state.unplugged ? "on" : "off") +
                         " fail=" + joined(calls, ","));
    }
    if (what == "clear" && command.args.size() == 1) {
        setFaults(kind->kind, busIndex, simbus::FaultState());
        return commandOk();
    }
    if (what == "unplugged" && command.args.size() == 2) {
        const auto on = parseOnOff(command.arg(1));
        if (!on) return commandError("unplugged takes on or off");
        state.unplugged = *on;
        setFaults(kind->kind, busIndex, state);
        return commandOk();
    }
    if (what == "fail" && command.args.size() == 3) {
        const std::string call = command.arg(1);
        const auto on = parseOnOff(command.arg(2));
        // The call name is checked against the kind's list before on/off, so an unknown call is
        // reported first.
        if (std::find(kind->calls.begin(), kind->calls.end(), call) == kind->calls.end())
            return commandError("no call " + call + " in " + kind->word);
        if (!on) return commandError("fail takes a call name and on or off");
        if (*on) {
            state.failingCalls.insert(call);
        } else {
            state.failingCalls.erase(call);
        }
        setFaults(kind->kind, busIndex, state);
        return commandOk();
    }
    return commandError("adapter takes: fail <call> on|off, unplugged on|off, clear");
}

// Answers "rate=<bit rate> drop=<percent>" with no argument, or sets the bus's drop percentage,
// 0..100.
std::string Simulator::busCommand(const Command& command) {
    const auto bus = command.number("bus");
    if (!bus || *bus < 0 || static_cast<size_t>(*bus) >= buses_.size())
        return commandError("bus= must name an existing bus");
    Bus& b = *buses_[static_cast<size_t>(*bus)];
    if (command.args.empty()) {
        return commandOk("rate=" + std::to_string(b.bitrate()) +
                         " drop=" + std::to_string(b.dropPercent()));
    }
    if (command.arg(0) == "drop" && command.args.size() == 2) {
        const auto percent = parseNumber(command.arg(1));
        if (!percent || *percent < 0 || *percent > 100)
            return commandError("drop takes a percentage 0..100");
        b.setDropPercent(static_cast<unsigned>(*percent));
        return commandOk();
    }
    return commandError("bus takes: drop <percent>");
}

// Each line uses the same syntax as the adapter and bus commands that set it, e.g. "adapter
// kind=zlg bus=0 fail ZCAN_Transmit on". Entries whose kind is not in adapterKinds() are skipped.
// The buses' drop rates are read outside mutex_.
std::string Simulator::faultsQuery() const {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [key, state] : faults_) {
            const AdapterKind* kind = findKind(key.first);
            if (!kind) continue;
            const std::string head =
                std::string("adapter kind=") + kind->word + " bus=" + std::to_string(key.second);
            if (state.unplugged) lines.push_back(head + " unplugged on");
            for (const auto& call : state.failingCalls)
                lines.push_back(head + " fail " + call + " on");
        }
    }
    for (const auto& bus : buses_)
        if (bus->dropPercent() != 0)
            lines.push_back("bus bus=" + std::to_string(bus->index()) + " drop " +
                            std::to_string(bus->dropPercent()));
    return commandOk(joined(lines, "\n"));
}

void Simulator::registerBuiltinCommands() {
    commands_.add("adapter",
                  "kind=controlcan|zlg bus=<n> [fail <call> on|off | unplugged on|off | clear]",
                  [this](const Command& c) { return adapterCommand(c); });
    commands_.add("bus", "bus=<n> [drop <percent>]",
                  [this](const Command& c) { return busCommand(c); });
    commands_.add("faults", "(every fault now in force, one per line)",
                  [this](const Command&) { return faultsQuery(); });
    commands_.add("participants", "bus=<n>", [this](const Command& c) {
        const auto bus = c.number("bus");
        if (!bus || *bus < 0 || static_cast<size_t>(*bus) >= buses_.size())
            return commandError("bus= must name an existing bus");
        return commandOk(joined(buses_[static_cast<size_t>(*bus)]->describeParticipants(), "\n"));
    });
    commands_.add("help", "(the command words)",
                  [this](const Command&) { return commandOk(joined(commands_.usage(), "\n")); });
}

}  // namespace sim

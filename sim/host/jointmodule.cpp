/*
 * Turns the joint options into simulated joints on the simulator's buses and serves the CONTROL
 * word "joint". addOptions() only records option values; start() fills in the default layout,
 * checks that every bus exists, registers "joint", then builds one JointParticipant per (bus,
 * node) with its preset, text and object overrides and seed, and attaches them all. The "joint"
 * handler finds the joint by bus and node under mutex_ and either reads an object or set-point
 * record through inspect() or hands the remaining words to the joint as a fault command. stop()
 * detaches the joints but keeps them alive.
 */
#include "jointmodule.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "commandregistry.h"
#include "jointparticipant.h"

namespace sim {

namespace {

// "BUS:ID[,ID...]"
bool parseJointList(const std::string& text, std::map<unsigned, std::vector<uint8_t>>& joints,
                    std::string& error) {
    // Without a colon, substr(0, npos) takes the whole text; the npos test below then refuses it
    // whatever number was parsed.
    const auto colon = text.find(':');
    const auto bus = parseNumber(text.substr(0, colon));
    if (colon == std::string::npos || !bus || *bus < 0 || *bus > 254) {
        error = "expected BUS:ID[,ID...]";
        return false;
    }
    // A repeated --joints for the same bus appends to that bus's list, so "1:3" then "1:4,5" gives
    // bus 1 the ids 3, 4 and 5.
    std::vector<uint8_t>& ids = joints[unsigned(*bus)];
    std::istringstream in(text.substr(colon + 1));
    for (std::string item; std::getline(in, item, ',');) {
        const auto id = parseNumber(item);
        if (!id || *id < 1 || *id > 127) {
            error = "node ids are 1..127";
            return false;
        }
        ids.push_back(uint8_t(*id));
    }
    // The test covers the bus's whole list, so it fails only when neither this option nor an
    // earlier one gave the bus an id.
    if (ids.empty()) error = "no node id";
    return !ids.empty();
}

// "INDEX:SUB=VALUE"
bool parseOverride(const std::string& text, std::pair<uint32_t, double>& out, std::string& error) {
    const auto colon = text.find(':');
    const auto eq = text.find('=');
    // Both separators are required and '=' must come after ':', so "1:2=3" passes this test and
    // "1=2:3" does not.
    if (colon == std::string::npos || eq == std::string::npos || eq < colon) {
        error = "expected INDEX:SUB=VALUE";
        return false;
    }
    const auto index = parseNumber(text.substr(0, colon));
    const auto sub = parseNumber(text.substr(colon + 1, eq - colon - 1));
    char* end = nullptr;
    const std::string valueText = text.substr(eq + 1);
    const double value = std::strtod(valueText.c_str(), &end);
    // The value is kept when parseNumber reads it, and otherwise only when strtod consumes the
    // whole non-empty text, so a value with trailing characters that stop strtod early is refused.
    const auto integer = parseNumber(valueText);
    if (!index || !sub || *index < 0 || *index > 0xFFFF || *sub < 0 || *sub > 0xFF ||
        (!integer && (end == valueText.c_str() || *end != '\0'))) {
        error = "expected INDEX:SUB=VALUE";
        return false;
    }
    // Index and sub-index are packed as index << 8 | sub, so index 0x2000 with sub 3 gives key
    // 0x200003; an integer reading is preferred over the strtod one.
    out = {uint32_t(*index << 8 | *sub), integer ? double(*integer) : value};
    return true;
}

}  // namespace

void JointModule::addOptions(OptionTable& options) {
    std::string names;
    for (const auto& name : simjoint::presetNames()) names += (names.empty() ? "" : ", ") + name;
    options.add({"joints", "BUS:ID[,ID...]",
                 "simulated joints on a bus, repeatable (default 0:1,2)",
                 [this](const std::string& v, std::string& error) {
                     return parseJointList(v, joints_, error);
                 }});
    options.add({"no-joints", "", "no simulated joints (buses with adapters only)",
                 [this](const std::string&, std::string&) {
                     // This only keeps start() from adding the default 0:1,2; joints given with
                     // --joints are still created.
                     noJoints_ = true;
                     return true;
                 }});
    options.add({"preset", "NAME", "model preset of the joints (" + names + "; default RJ08M)",
                 [this](const std::string& v, std::string& error) {
                     simjoint::JointPreset p;
                     // The name is checked here so a bad preset is refused while parsing; only the
                     // name is kept, and start() looks the preset up again.
                     if (!simjoint::findPreset(v, p)) {
                         error = "unknown preset " + v;
                         return false;
                     }
                     preset_ = v;
                     return true;
                 }});
    options.add({"joint-preset", "BUS:ID=NAME", "model preset of one joint, repeatable",
                 [this](const std::string& v, std::string& error) {
                     const auto colon = v.find(':');
                     const auto eq = v.find('=');
                     simjoint::JointPreset p;
                     const auto bus = parseNumber(v.substr(0, colon));
                     // The id is parsed only when an '=' exists; without one it stays empty and
                     // the option is refused.
                     const auto id = eq == std::string::npos
                                         ? std::nullopt
                                         : parseNumber(v.substr(colon + 1, eq - colon - 1));
                     if (colon == std::string::npos || !bus || !id ||
                         !simjoint::findPreset(v.substr(eq + 1), p)) {
                         error = "expected BUS:ID=NAME with a known preset";
                         return false;
                     }
                     // The entry only matters for a (bus, id) that start() actually creates from
                     // --joints or the default.
                     presetOf_[{unsigned(*bus), uint8_t(*id)}] = v.substr(eq + 1);
                     return true;
                 }});
    options.add({"device-name", "TEXT", "device name (0x1008) of every joint",
                 [this](const std::string& v, std::string&) {
                     // An empty TEXT leaves each preset's own value, because start() copies only
                     // non-empty strings.
                     deviceName_ = v;
                     return true;
                 }});
    options.add({"hardware-version", "TEXT", "hardware version (0x1009) of every joint",
                 [this](const std::string& v, std::string&) {
                     hardwareVersion_ = v;
                     return true;
                 }});
    options.add({"software-version", "TEXT", "software version (0x100A) of every joint",
                 [this](const std::string& v, std::string&) {
                     softwareVersion_ = v;
                     return true;
                 }});
    options.add({"set", "INDEX:SUB=VALUE", "power-on value of an object of every joint, repeatable",
                 [this](const std::string& v, std::string& error) {
                     std::pair<uint32_t, double> o;
                     if (!parseOverride(v, o, error)) return false;
                     // Overrides keep the order given, and the same list goes to every joint.
                     overrides_.push_back(o);
                     return true;
                 }});
    options.add({"strict-reset", "",
                 "reset node reloads the stored values (CiA 301) instead of keeping SDO writes",
                 [this](const std::string&, std::string&) {
                     strictReset_ = true;
                     return true;
                 }});
    options.add({"v", "", "log what the joints do", [this](const std::string&, std::string&) {
                     verbose_ = true;
                     return true;
                 }});
}

bool JointModule::start(Simulator& simulator, std::string& error) {
    // The default layout, bus 0 with nodes 1 and 2, applies only when neither --joints nor
    // --no-joints was given.
    if (joints_.empty() && !noJoints_) joints_[0] = {1, 2};
    for (const auto& [bus, ids] : joints_) {
        // Every bus is checked before anything is registered or built, so a bad bus leaves neither
        // the "joint" word nor any joint behind.
        if (bus >= simulator.busCount()) {
            error = "--joints: no bus " + std::to_string(bus);
            return false;
        }
    }
    // The word exists before the joints do, so a command may arrive on a connection's thread
    // meanwhile; it either finds the map empty ("no such joint") or waits on the lock below and
    // then sees every joint.
    if (!simulator.commands().add(
            "joint",
            "bus=N node=ID <fault> | get INDEX:SUB | setpoints INDEX:SUB (docs/simbus-protocol.md)",
            [this](const Command& c) { return command(c); })) {
        error = "the word \"joint\" is taken";
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [bus, ids] : joints_) {
        for (uint8_t id : ids) {
            simjoint::JointConfig config;
            config.nodeId = id;
            auto named = presetOf_.find({bus, id});
            // A per-joint --joint-preset name wins over --preset.
            simjoint::findPreset(named != presetOf_.end() ? named->second : preset_, config.preset);
            if (!deviceName_.empty()) config.preset.deviceName = deviceName_;
            if (!hardwareVersion_.empty()) config.preset.hardwareVersion = hardwareVersion_;
            if (!softwareVersion_.empty()) config.preset.softwareVersion = softwareVersion_;
            config.preset.overrides = overrides_;
            config.strictReset = strictReset_;
            // Ids are 1..127, all below 131, so each (bus, id) gets its own seed; bus 1, node 2
            // gives 133.
            config.randomSeed = bus * 131u + id;
            JointParticipant::Log log;
            if (verbose_) {
                // The bus number is copied into the closure, so each joint's log lines carry its
                // bus after this loop has moved on.
                log = [bus = bus](const std::string& text) {
                    std::printf("vk_jointsim: bus %u %s\n", bus, text.c_str());
                    std::fflush(stdout);
                };
            }
            // A node listed twice on one bus yields one joint: the later assignment replaces the
            // earlier participant before it was attached.
            participants_[{bus, id}] =
                std::make_unique<JointParticipant>(simulator.bus(bus), config, log);
        }
    }
    // Joints are attached, and so powered on, only once all are built, still under mutex_.
    for (auto& [key, participant] : participants_) participant->attach();
    return true;
}

void JointModule::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Joints are detached but not destroyed, so pointers from participant() stay valid until the
    // module is destroyed.
    for (auto& [key, participant] : participants_) participant->detach();
}

std::string JointModule::command(const Command& c) {
    const auto bus = c.number("bus");
    const auto node = c.number("node");
    if (!bus || !node) return commandError("joint needs bus=N and node=ID");
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = participants_.find({unsigned(*bus), uint8_t(*node)});
    // A negative bus or node is refused even when its cast key matches a joint, as node -255
    // casting to 1 would.
    if (*bus < 0 || *node < 0 || it == participants_.end()) return commandError("no such joint");
    // Exactly two words starting with "setpoints" form a query, except "setpoints reset", which
    // goes to control() like any fault command; "get" is routed to query() with any word count,
    // and query() checks it.
    const bool setpointQuery =
        c.args.size() == 2 && c.args[0] == "setpoints" && c.args[1] != "reset";
    if (setpointQuery || (!c.args.empty() && c.args[0] == "get")) return query(*it->second, c.args);
    std::string text;
    for (const auto& a : c.args) text += (text.empty() ? "" : " ") + a;
    // control() takes the joint's own lock while mutex_ is held, the lock order the header fixes.
    const std::string why = it->second->control(text);
    return why.empty() ? commandOk() : commandError(why);
}

std::string JointModule::query(JointParticipant& joint, const std::vector<std::string>& args) {
    unsigned parsedIndex = 0;
    unsigned parsedSub = 0;
    char end = 0;
    // sscanf must return exactly 2, which refuses trailing text: "6041:0" gives index 0x6041, sub
    // 0, while in "6041:0z" the %c matches and the count is 3.
    if (args.size() != 2 ||
        std::sscanf(args[1].c_str(), "%x:%x%c", &parsedIndex, &parsedSub, &end) != 2 ||
        parsedIndex > 0xFFFF || parsedSub > 0xFF) {
        return commandError(args[0] + " needs INDEX:SUB in hex");
    }
    const auto index = uint16_t(parsedIndex);
    const auto subIndex = uint8_t(parsedSub);
    // Both readings run under the joint's lock through inspect(), so they see a consistent joint
    // while the bus thread keeps running.
    return joint.inspect([&](const simjoint::SimJoint& j) {
        if (args[0] == "setpoints") {
            const simjoint::SetpointSteps* steps = j.setpoints().of(index, subIndex);
            if (!steps) return commandError("not a set-point object");
            return commandOk(simjoint::SetpointRecord::text(*steps));
        }
        const simjoint::ObjectDictionary& od = j.dictionary();
        const simjoint::ObjectEntry* entry = od.find(index, subIndex);
        if (!entry) return commandError("no such object");
        std::ostringstream value;
        // The getter follows the entry's type: strings as text, Real32 with the stream's default
        // six significant digits, signed types through getInt so negatives keep their sign, all
        // others through getUInt.
        if (entry->type == simjoint::ValueType::String) {
            value << od.getString(index, subIndex);
        } else if (entry->type == simjoint::ValueType::Real32) {
            value << od.getReal(index, subIndex);
        } else if (simjoint::isSignedType(entry->type)) {
            value << od.getInt(index, subIndex);
        } else {
            value << od.getUInt(index, subIndex);
        }
        return commandOk(value.str());
    });
}

JointParticipant* JointModule::participant(unsigned bus, uint8_t nodeId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = participants_.find({bus, nodeId});
    // The pointer is found under mutex_ but used without it; the joint stays alive after stop(),
    // which only detaches.
    return it == participants_.end() ? nullptr : it->second.get();
}

std::unique_ptr<SimModule> makeJointModule() { return std::make_unique<JointModule>(); }

}  // namespace sim

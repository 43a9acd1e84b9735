// The simulated joints of vk_jointsim as a SimModule: the options that say which joints sit on
// which bus with which preset, and the CONTROL word "joint" that injects their faults.
// All calls come from main's thread, except the "joint" command handler and participant()
// (any thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commandregistry.h"
#include "jointparticipant.h"
#include "simmodule.h"

namespace sim {

class JointModule : public SimModule {
public:
    void addOptions(OptionTable& options) override;
    bool start(Simulator& simulator, std::string& error) override;
    void stop() override;

    // The joint with nodeId on bus, or nullptr; valid until the module is destroyed.
    JointParticipant* participant(unsigned bus, uint8_t nodeId);

private:
    std::string command(const Command& command);
    // "get INDEX:SUB": "ok <value>" of the joint's object (decimal; a string's text).
    // "setpoints INDEX:SUB": "ok largest-step=S count=N last=V" of a set-point object
    // (simjoint::SetpointRecord).
    static std::string query(JointParticipant& joint, const std::vector<std::string>& args);

    bool noJoints_ = false;
    std::map<unsigned, std::vector<uint8_t>> joints_;
    std::map<std::pair<unsigned, uint8_t>, std::string> presetOf_;
    std::string preset_ = "RJ08M";
    std::string deviceName_;
    std::string hardwareVersion_;
    std::string softwareVersion_;
    std::vector<std::pair<uint32_t, double>> overrides_;
    bool strictReset_ = false;
    bool verbose_ = false;
    // Guards the map (not the joints): the "joint" word may run on a connection's thread while
    // start() fills it. Lock order: mutex_, then a participant's own lock.
    std::mutex mutex_;
    std::map<std::pair<unsigned, uint8_t>, std::unique_ptr<JointParticipant>> participants_;
};

std::unique_ptr<SimModule> makeJointModule();

}  // namespace sim

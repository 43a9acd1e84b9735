// Two bench checks (vk_jointprobe, through the ControlCAN stand-in) started at the same moment on
// one bus with joints 1 and 2, twenty times: each check's scan lists both joints whenever the bus
// carried their answers within its window, however the machine shares its cores between the two
// processes. The joints answer within about a millisecond of a request on the bus; but the bus is
// the simulator's threads, and on a loaded machine they may carry a request only after the check's
// 20 ms window has ended. The bus shows it: the check's next request (to the next node id, sent
// once its wait ended) comes before any answer. Such a miss is the bus's and is counted apart;
// every other miss fails, and at least one round must see both checks list both joints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "buspeer.h"
#include "childprocess.h"
#include "revadidabench.h"

namespace revadidatest {
namespace {

constexpr int kRounds = 20;

// What one check printed: the count line of its scan and the joints it then described.
struct ProbeOutput {
    int count = -1;  // "<n> joint(s) on the bus"; -1: no such line
    std::set<int> joints;
    std::string text;
};

ProbeOutput parseProbe(const std::string& path) {
    ProbeOutput out;
    std::ifstream file(path);
    std::ostringstream all;
    all << file.rdbuf();
    out.text = all.str();
    const std::regex countLine(R"(^(\d+) joint\(s\) on the bus$)");
    const std::regex jointLine(R"(^joint (\d+)$)");
    std::istringstream lines(out.text);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, match, countLine)) out.count = std::stoi(match[1]);
        if (std::regex_match(line, match, jointLine)) out.joints.insert(std::stoi(match[1]));
    }
    return out;
}

bool isGuardFrame(const simbus::Frame& frame, uint32_t node, bool request) {
    return (frame.id & (simbus::kIdMask | simbus::kIdExtended)) == 0x700 + node &&
           ((frame.id & simbus::kIdRemote) != 0) == request;
}

// Of frames (one round, in bus order): how many requests to node + 1 came before the first answer
// of node. A check asks node + 1 right after its wait for node has ended, so a check whose request
// to node + 1 came first had ended that wait before the bus carried any answer of node.
int nextRequestsBeforeAnswer(const std::vector<simbus::Frame>& frames, uint32_t node) {
    int requests = 0;
    for (const simbus::Frame& frame : frames) {
        if (isGuardFrame(frame, node, false)) break;
        if (isGuardFrame(frame, node + 1, true)) ++requests;
    }
    return requests;
}

// The node-guarding exchanges of nodes 1 to 3 among frames, one line each: "<ms> request|answer
// 0x70n", in bus time.
std::string exchangesText(const std::vector<simbus::Frame>& frames) {
    std::ostringstream text;
    for (const simbus::Frame& frame : frames) {
        for (uint32_t node = 1; node <= 3; ++node) {
            for (const bool request : {true, false}) {
                if (!isGuardFrame(frame, node, request)) continue;
                text << static_cast<double>(frame.timestampUs) / 1000.0 << " ms "
                     << (request ? "request" : "answer") << " 0x" << std::hex << 0x700 + node
                     << std::dec << "\n";
            }
        }
    }
    return text.str();
}

// vk_jointprobe on adapter kind 4 at 1000 kbit/s, its standard output in outPath. It finds the
// test's simulator through the VK_SIMBUS it inherits.
pid_t startProbe(const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = VK_JOINTPROBE;
    std::string kind = "4";
    std::string rate = "1000";
    char* argv[] = {program.data(), kind.data(), rate.data(), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

TEST(JointProbePair, BothScansStartedTogetherListBothJointsAnsweredInTime) {
    RevadidaBench bench({"--joints", "0:1,2"});
    char dir[] = "/tmp/vk-jointprobe-pair-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string outputs[] = {std::string(dir) + "/first.out",
                                   std::string(dir) + "/second.out"};
    simkit::BusPeer bus(bench.bus(kBus0));
    int complete = 0;     // rounds in which both checks listed both joints
    int busLate = 0;      // rounds whose misses the bus explains
    int unexplained = 0;  // rounds with a miss it does not explain
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const size_t roundStart = bus.arrivedCount();
        simtest::ChildProcess first(startProbe(outputs[0]));
        simtest::ChildProcess second(startProbe(outputs[1]));
        ASSERT_GT(first.pid(), 0);
        ASSERT_GT(second.pid(), 0);
        const int exitCodes[] = {first.exitCode(), second.exitCode()};
        const ProbeOutput probes[] = {parseProbe(outputs[0]), parseProbe(outputs[1])};
        const std::vector<simbus::Frame> all = bus.arrived();
        const std::vector<simbus::Frame> frames(all.begin() + long(roundStart), all.end());
        const std::string seen =
            probes[0].text + "---\n" + probes[1].text + "on the bus:\n" + exchangesText(frames);
        bool missed = false;
        bool explained = true;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(probes[i].joints.empty() ? 1 : 0, exitCodes[i]) << seen;
            EXPECT_EQ(int(probes[i].joints.size()), probes[i].count) << seen;
            for (const int joint : probes[i].joints) EXPECT_TRUE(joint == 1 || joint == 2) << seen;
        }
        for (const uint32_t joint : {1u, 2u}) {
            const int missedBy = int(probes[0].joints.count(int(joint)) == 0) +
                                 int(probes[1].joints.count(int(joint)) == 0);
            if (missedBy == 0) continue;
            missed = true;
            const int aheadOfAnswer = nextRequestsBeforeAnswer(frames, joint);
            explained = explained && missedBy <= aheadOfAnswer;
            EXPECT_LE(missedBy, aheadOfAnswer)
                << "joint " << joint << ": " << missedBy << " check(s) did not list it, but only "
                << aheadOfAnswer << " asked the next node before its first answer on the bus\n"
                << seen;
        }
        complete += missed ? 0 : 1;
        busLate += missed && explained ? 1 : 0;
        unexplained += missed && !explained ? 1 : 0;
    }
    std::printf(
        "%d of %d rounds: both checks listed both joints; %d: a miss the bus explains (it "
        "carried the requests after a check's window); %d: a miss it does not\n",
        complete, kRounds, busLate, unexplained);
    EXPECT_GT(complete, 0) << "no round was judged";
    for (const std::string& output : outputs) std::remove(output.c_str());
    ::rmdir(dir);
}

}  // namespace
}  // namespace revadidatest

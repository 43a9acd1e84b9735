// The simulator's socket under misuse and load: a participant that stops reading, a sender faster
// than its bus, more connections than the cap, too few file descriptors, and garbage.
#include "socketserver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "childprocess.h"
#include "rawpeer.h"
#include "sendqueue.h"
#include "simbusclient.h"
#include "testbench.h"

namespace {

using simbus::Client;
using simbus::Kind;
using simbus::MsgType;
using simtest::RawPeer;
using Clock = std::chrono::steady_clock;

constexpr int kReplyWaitMs = 10000;  // generous: only a simulator that hangs misses it

simbus::Frame sdoUpload(uint8_t node, uint16_t index) {
    simbus::Frame frame;
    frame.id = 0x600u + node;
    frame.len = 8;
    frame.data[0] = 0x40;
    frame.data[1] = static_cast<uint8_t>(index);
    frame.data[2] = static_cast<uint8_t>(index >> 8);
    return frame;
}

bool isUploadAnswer(const simbus::Frame& frame, uint8_t node, uint16_t index) {
    return frame.id == 0x580u + node && (frame.data[0] & 0xE0) == 0x40 &&
           frame.data[1] == static_cast<uint8_t>(index) &&
           frame.data[2] == static_cast<uint8_t>(index >> 8);
}

TEST(SocketServer, AParticipantThatStopsReadingLosesOnlyItsOwnFrames) {
    simkit::TestBench bench({"--joints", "0:1"});
    // A ControlCAN channel that joins, starts and never reads again.
    RawPeer stuck(bench.socketPath());
    ASSERT_TRUE(stuck.connected());
    ASSERT_TRUE(stuck.send(MsgType::Hello, simtest::helloPayload(Kind::ControlCan, 0, "stuck")));
    ASSERT_TRUE(stuck.send(MsgType::Start, simbus::Writer().u32(1000000).data()));

    Client sdo;
    Client burst;
    for (Client* c : {&sdo, &burst}) {
        ASSERT_TRUE(c->connect(bench.socketPath()));
        ASSERT_TRUE(c->hello(Kind::Tool, 0, "busy", kReplyWaitMs));
        ASSERT_TRUE(c->start(1000000, kReplyWaitMs));
    }
    // Another participant sends without pause, as fast as the bus carries its frames.
    std::atomic<bool> stopBurst{false};
    std::thread burster([&] {
        simbus::Frame frame;
        frame.id = 0x7F0;
        frame.len = 8;
        while (!stopBurst && burst.sendFrame(frame)) {
        }
    });

    // SDO transfers with the joint go on without a time-out: through traffic worth twice the stuck
    // participant's queue (its socket buffers hold far less), then a hundred more on a quiet bus
    // while it has certainly overrun.
    const uint64_t kFrames = 2 * sim::SendQueue::kLimitBytes / (3 + simbus::kFrameRecordSize);
    uint64_t heard = 0;
    int transfers = 0;
    int transfersOverrun = 0;
    int timeouts = 0;
    while (transfersOverrun < 100 && timeouts == 0) {
        ASSERT_TRUE(sdo.sendFrame(sdoUpload(1, 0x1000)));
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyWaitMs);
        bool answered = false;
        simbus::Frame in;
        while (!answered && Clock::now() < deadline &&
               sdo.receiveFrame(in, kReplyWaitMs) == simbus::RecvResult::Ok) {
            ++heard;
            answered = isUploadAnswer(in, 1, 0x1000);
        }
        timeouts += answered ? 0 : 1;
        ++transfers;
        transfersOverrun += heard >= kFrames ? 1 : 0;
        if (heard >= kFrames && !stopBurst) {
            stopBurst = true;
            burster.join();
        }
    }
    stopBurst = true;
    if (burster.joinable()) burster.join();
    EXPECT_EQ(timeouts, 0) << "after " << transfers << " transfers";
    EXPECT_EQ(sdo.overrunFrames(), 0u) << "a participant that reads loses nothing";

    // A fault change for the stuck one's adapter, and the queries, are answered at once.
    EXPECT_EQ(sdo.control("adapter kind=controlcan bus=0 fail VCI_Receive on", kReplyWaitMs), "ok");
    EXPECT_TRUE(sdo.list(kReplyWaitMs));

    // It reads again: what was kept, the fault change, and the overrun with its count.
    uint64_t received = 0;
    uint64_t lost = 0;
    bool faultSeen = false;
    simbus::Message msg;
    while ((lost == 0 || !faultSeen) && stuck.next(msg, kReplyWaitMs) == RawPeer::Next::Message) {
        if (msg.type == MsgType::Frame) ++received;
        if (msg.type == MsgType::Overrun) lost += simbus::Reader(msg.payload).u32();
        if (msg.type == MsgType::Faults)
            faultSeen = faultSeen ||
                        std::string(msg.payload.begin(), msg.payload.end()).find("VCI_Receive") !=
                            std::string::npos;
    }
    EXPECT_GT(lost, 0u);
    EXPECT_TRUE(faultSeen);
    EXPECT_GE(received + lost, kFrames) << "every frame is either handed over or counted";
}

TEST(SocketServer, ASenderFasterThanItsBusLosesNothingAndHoldsUpNobody) {
    simkit::TestBench bench({"--no-joints", "--pacing"});
    Client tx;
    Client rx;
    Client query;
    for (Client* c : {&tx, &rx}) {
        ASSERT_TRUE(c->connect(bench.socketPath()));
        ASSERT_TRUE(c->hello(Kind::Tool, 0, "burst", kReplyWaitMs));
        ASSERT_TRUE(c->start(1000000, kReplyWaitMs));
    }
    ASSERT_TRUE(query.connect(bench.socketPath()));
    // Half again as many frames as the bus queues: at 9009 frames/s the bus is full for a while.
    const uint32_t kCount = sim::Bus::kQueueLimit * 3 / 2;
    std::thread sender([&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            simbus::Frame frame;
            frame.id = 0x100;
            frame.len = 8;
            std::memcpy(frame.data, &i, 4);
            ASSERT_TRUE(tx.sendFrame(frame));
        }
    });
    EXPECT_TRUE(query.list(kReplyWaitMs)) << "answered while the bus is full";
    uint32_t received = 0;
    bool inOrder = true;
    simbus::Frame in;
    while (received < kCount && rx.receiveFrame(in, kReplyWaitMs) == simbus::RecvResult::Ok) {
        uint32_t seq;
        std::memcpy(&seq, in.data, 4);
        inOrder = inOrder && seq == received;
        ++received;
    }
    sender.join();
    EXPECT_EQ(received, kCount);
    EXPECT_TRUE(inOrder);
}

TEST(SocketServer, RefusesConnectionsBeyondItsCapClearly) {
    simkit::TestBench bench({"--no-joints"});
    std::vector<std::unique_ptr<RawPeer>> peers;
    simbus::Message msg;
    for (size_t i = 0; i < sim::SocketServer::kMaxConnections; ++i) {
        peers.push_back(std::make_unique<RawPeer>(bench.socketPath()));
        ASSERT_TRUE(peers.back()->send(MsgType::List));
        ASSERT_EQ(peers.back()->next(msg, kReplyWaitMs), RawPeer::Next::Message) << i;
        ASSERT_EQ(msg.type, MsgType::ListReply);
    }

    RawPeer extra(bench.socketPath());
    ASSERT_EQ(extra.next(msg, kReplyWaitMs), RawPeer::Next::Message);
    EXPECT_EQ(msg.type, MsgType::Refused);
    EXPECT_EQ(std::string(msg.payload.begin(), msg.payload.end()),
              "too many connections (at most 128)");
    EXPECT_EQ(extra.next(msg, kReplyWaitMs), RawPeer::Next::End);

    Client refused;
    ASSERT_TRUE(refused.connect(bench.socketPath()));
    EXPECT_FALSE(refused.hello(Kind::ControlCan, 0, "one too many", kReplyWaitMs));
    simbus::Frame in;
    EXPECT_EQ(refused.receiveFrame(in, kReplyWaitMs), simbus::RecvResult::Gone)
        << "the adapter is simply absent";

    // Once one goes, a new client is served.
    peers.pop_back();
    bool served = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyWaitMs);
    while (!served && Clock::now() < deadline) {
        Client next;
        served = next.connect(bench.socketPath()) && next.list(kReplyWaitMs);
    }
    EXPECT_TRUE(served);
}

// Utime plus stime of a process, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// Descriptors open in a process, seen from outside.
size_t openDescriptors(pid_t pid) {
    const std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd");
    return size_t(std::distance(begin(fds), end(fds)));
}

TEST(SocketServer, OutOfFileDescriptorsItWaitsInsteadOfSpinningAndServesAgainLater) {
    constexpr rlim_t kDescriptorLimit = 32;
    char dir[] = "/tmp/vk-simbus-fd-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    struct Remover {
        const char* dir;
        ~Remover() { std::filesystem::remove_all(dir); }
    } remover{dir};
    const std::string path = std::string(dir) + "/sim.sock";
    int errPipe[2];
    ASSERT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
    const char* argv[] = {VK_JOINTSIM, "--no-joints", "--socket", path.c_str(), nullptr};
    simtest::ChildProcess child(::fork());
    ASSERT_GE(child.pid(), 0);
    if (child.pid() == 0) {  // only async-signal-safe calls until exec
        const rlimit few{kDescriptorLimit, kDescriptorLimit};
        ::setrlimit(RLIMIT_NOFILE, &few);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::execv(VK_JOINTSIM, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(errPipe[1]);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{errPipe[0]};

    Client probe;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyWaitMs);
    while (!probe.connect(path) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(probe.list(kReplyWaitMs)) << "the simulator started";
    probe.close();

    // More peers than it has descriptors for; the rest wait in the listen backlog.
    std::vector<std::unique_ptr<RawPeer>> peers;
    peers.reserve(48);
    for (int i = 0; i < 48; ++i) peers.push_back(std::make_unique<RawPeer>(path));
    std::string log;
    char buf[256];
    while (log.find("cannot accept a connection") == std::string::npos) {
        pollfd p{errPipe[0], POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, kReplyWaitMs), 0) << "no word of running out: " << log;
        const ssize_t got = ::read(errPipe[0], buf, sizeof(buf));
        ASSERT_GT(got, 0);
        log.append(buf, size_t(got));
    }

    // Connections leave the process descriptors of its own: the sanitizers' checks, for one, open
    // a pipe, and without one they take a sound object for a broken one and stop the process.
    // (One more may be open while it counts its own.)
    EXPECT_LE(openDescriptors(child.pid()),
              kDescriptorLimit - sim::SocketServer::kSpareDescriptors + 1);

    const double cpuBefore = cpuSeconds(child.pid());
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // a window to measure, not a wait
    const double cpu = cpuSeconds(child.pid()) - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    EXPECT_LT(cpu / wall, 0.25) << cpu << " s of CPU in " << wall << " s";

    peers.clear();
    bool served = false;
    const auto again = Clock::now() + std::chrono::milliseconds(kReplyWaitMs);
    while (!served && Clock::now() < again)
        served = probe.connect(path) && probe.list(kReplyWaitMs);
    EXPECT_TRUE(served);
    probe.close();

    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    const int code = child.exitCode();
    for (ssize_t got; (got = ::read(errPipe[0], buf, sizeof(buf))) > 0;)
        log.append(buf, size_t(got));
    EXPECT_EQ(code, 0) << "a clean stop; it said:\n" << log;
}

// A random stream of messages and bytes of every kind a broken or hostile client could send.
std::vector<uint8_t> garbage(std::mt19937& rng) {
    static const char* const kWords[] = {"joint",
                                         "adapter",
                                         "bus",
                                         "gsusb",
                                         "faults",
                                         "participants",
                                         "help",
                                         "bus=0",
                                         "bus=1",
                                         "bus=999999999999",
                                         "node=1",
                                         "node=0",
                                         "kind=controlcan",
                                         "kind=zlg",
                                         "kind=",
                                         "=",
                                         "==",
                                         "on",
                                         "off",
                                         "fail",
                                         "unplugged",
                                         "clear",
                                         "drop",
                                         "101",
                                         "-1",
                                         "0x",
                                         "silent",
                                         "abort",
                                         "0x1000:0",
                                         "sdo-delay",
                                         "clock",
                                         "inject",
                                         "dlc",
                                         "short",
                                         "\xff\xfe",
                                         "\n",
                                         "  ",
                                         "VCI_Receive"};
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::vector<uint8_t> out;
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> payload;
        MsgType type = static_cast<MsgType>(pick(256));
        switch (pick(6)) {
            case 0: {  // a control text of real and broken words
                type = MsgType::Control;
                std::string text;
                for (size_t w = pick(8); w > 0; --w)
                    text += std::string(kWords[pick(std::size(kWords))]) + " ";
                payload.assign(text.begin(), text.end());
                break;
            }
            case 1:  // a hello that may join a bus as any kind
                type = MsgType::Hello;
                payload = {static_cast<uint8_t>(pick(2)), static_cast<uint8_t>(pick(5)),
                           static_cast<uint8_t>(pick(3)), 0};
                break;
            case 2: {  // a known type with a random payload (USB requests to the adapter too)
                const MsgType known[] = {MsgType::Start,           MsgType::Stop,
                                         MsgType::Frame,           MsgType::List,
                                         MsgType::UsbControl,      MsgType::UsbBulkOut,
                                         MsgType::UsbBulkOutCancel};
                type = known[pick(std::size(known))];
                payload.resize(pick(40));
                break;
            }
            case 3:  // the largest payload there is
                payload.resize(simbus::kMaxPayload);
                break;
            default:  // an unknown type
                payload.resize(pick(64));
                break;
        }
        for (auto& b : payload)
            if (type != MsgType::Control) b = static_cast<uint8_t>(pick(256));
        simbus::appendMessage(out, type, payload.data(), payload.size());
    }
    // And how the stream ends: cut in the middle of a message, out of step, or whole.
    switch (pick(3)) {
        case 0:
            out.push_back(0xFF);
            out.push_back(0xFF);
            out.push_back(0x04);
            break;
        case 1:
            out.push_back(0);
            out.push_back(0);
            break;
        default:
            break;
    }
    return out;
}

TEST(SocketServer, GarbageOnTheSocketLeavesItServing) {
    simkit::TestBench bench({"--buses", "2", "--joints", "0:1"});
    // One client that sent half a header and went quiet must not hold up anybody.
    RawPeer idle(bench.socketPath());
    ASSERT_TRUE(idle.sendBytes({0x05}));

    std::mt19937 rng(20240614);
    for (int round = 0; round < 40; ++round) {
        RawPeer fuzz(bench.socketPath());
        ASSERT_TRUE(fuzz.connected());
        const timeval limit{5, 0};  // a stream the simulator stops reading must not hang the test
        ::setsockopt(fuzz.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        (void)fuzz.sendBytes(garbage(rng));
    }

    Client client;
    ASSERT_TRUE(client.connect(bench.socketPath()));
    const auto buses = client.list(kReplyWaitMs);
    ASSERT_TRUE(buses);
    EXPECT_EQ(buses->size(), 2u);
    const auto reply = client.control("bus bus=1", kReplyWaitMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->rfind("ok rate=", 0), 0u) << *reply;
}

}  // namespace

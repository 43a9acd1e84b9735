// The simulator's own share of a transfer's time, measured without any adapter library:
// - the bare-client reference: a client that speaks the simulator's socket directly
//   (simbus::Client) doing back-to-back expedited SDO uploads from one simulated joint, paced at
//   1000 kbit/s and unpaced, beside the bus limit, with each request/answer pair's round trip;
// - the pacing error: how far after its bus time a frame reaches another participant, for frames
//   sent one at a time onto an idle bus and for a back-to-back burst (two in-process
//   participants, so the socket plays no part).
// Figures only; nothing here fails on time. Run it on an idle machine for figures to compare.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baresdoclient.h"
#include "testbench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBitrate = 1000000;
constexpr uint8_t kJoint = 1;
constexpr auto kRun = std::chrono::seconds(2);

struct Spread {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Spread spread(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.median = values[values.size() / 2];
    s.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    s.max = values.back();
    return s;
}

struct PairFigures {
    double perSecond = 0;
    Spread roundTripUs;
    Spread toAnswerUs;  // from the request's send to the moment the answer went out on the bus
    Spread backUs;      // from there until the client had the answer
    int lost = 0;
};

// Back-to-back request/answer pairs for kRun (perSecond 0 when the bus is absent). The bus's
// clock (the time stamps of received frames) is this process's, so the round trip splits at the
// moment the answer went out.
PairFigures sdoPairs(simkit::TestBench& bench) {
    PairFigures figures;
    sim::Bus& bus = bench.bus(0);
    benchsdo::BareSdoClient client(bench.socketPath(), kJoint, kBitrate);
    if (!client.ready()) {
        std::fprintf(stderr, "simbus_roundtrip: cannot join bus 0\n");
        return figures;
    }
    simbus::Frame answer;
    for (int i = 0; i < 50; ++i) client.uploadOnce(answer);  // the joint is up, every path warm
    std::vector<double> roundTrips;
    std::vector<double> toAnswer;
    std::vector<double> back;
    const auto start = Clock::now();
    while (Clock::now() - start < kRun) {
        const double sentUs = double(bus.nowUs());
        if (!client.uploadOnce(answer)) {
            ++figures.lost;
            continue;
        }
        const double doneUs = double(bus.nowUs());
        roundTrips.push_back(doneUs - sentUs);
        toAnswer.push_back(double(answer.timestampUs) - sentUs);
        back.push_back(doneUs - double(answer.timestampUs));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.perSecond = double(roundTrips.size()) / seconds;
    figures.roundTripUs = spread(std::move(roundTrips));
    figures.toAnswerUs = spread(std::move(toAnswer));
    figures.backUs = spread(std::move(back));
    return figures;
}

// Records when each frame reached it.
class ArrivalProbe : public sim::Participant {
public:
    void frameArrived(const simbus::Frame&) override {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        arrivals_.push_back(now);
        changed_.notify_all();
    }
    // Waits (up to a generous deadline) until count frames have arrived in all.
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return arrivals_.size() >= count; });
    }
    std::vector<Clock::time_point> arrivals() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> arrivals_;
};

class Silent : public sim::Participant {
public:
    void frameArrived(const simbus::Frame&) override {}
};

struct PacingFigures {
    Spread isolatedUs;
    Spread burstUs;
};

// Arrival minus bus time: a frame sent onto an idle bus is due one frame time after it was sent;
// frame k of a burst sent at once is due k + 1 frame times after the first was sent.
PacingFigures pacingError(sim::Bus& bus) {
    Silent sender;
    ArrivalProbe probe;
    const auto senderId = bus.attach(&sender, "pacing sender");
    const auto probeId = bus.attach(&probe, "pacing probe");
    bus.start(senderId, kBitrate);
    bus.start(probeId, kBitrate);

    simbus::Frame frame;
    frame.id = 0x181;
    frame.len = 8;
    const auto frameTime =
        std::chrono::nanoseconds(uint64_t(simbus::frameBits(frame)) * 1000000000ull / kBitrate);
    auto errorsUs = [](const std::vector<Clock::time_point>& due,
                       const std::vector<Clock::time_point>& arrived, size_t from) {
        std::vector<double> errors;
        for (size_t i = 0; i < due.size(); ++i)
            errors.push_back(
                std::chrono::duration<double, std::micro>(arrived[from + i] - due[i]).count());
        return errors;
    };

    PacingFigures figures;
    constexpr size_t kIsolated = 2000;
    std::vector<Clock::time_point> due;
    for (size_t i = 0; i < kIsolated; ++i) {
        // An idle bus: the previous frame has arrived and a little time has passed.
        std::this_thread::sleep_for(std::chrono::microseconds(50 + i % 200));
        const auto sent = Clock::now();
        bus.send(senderId, frame);
        due.push_back(sent + frameTime);
        if (!probe.waitFor(i + 1)) break;
    }
    figures.isolatedUs = spread(errorsUs(due, probe.arrivals(), 0));

    constexpr size_t kBurst = 4000;
    due.clear();
    const auto first = Clock::now();
    for (size_t i = 0; i < kBurst; ++i) {
        bus.send(senderId, frame);
        due.emplace_back(first + frameTime * (i + 1));
    }
    if (probe.waitFor(kIsolated + kBurst))
        figures.burstUs = spread(errorsUs(due, probe.arrivals(), kIsolated));
    bus.detach(senderId);
    bus.detach(probeId);
    return figures;
}

// The machine's own cost of handing work from one thread to a sleeping other: one wake-up through
// a condition variable, the unit every path through the simulator is made of.
double threadWakeUpUs() {
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0;
    constexpr int kRounds = 20000;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return turn == 1; });
            turn = 0;
            changed.notify_all();
        }
    });
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        turn = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return turn == 0; });
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    other.join();
    return us / (2.0 * kRounds);
}

void printSpread(const char* what, const Spread& s) {
    std::printf("  %-46s median %7.1f  p99 %7.1f  max %8.1f us\n", what, s.median, s.p99, s.max);
}

}  // namespace

int main() {
    simbus::Frame request;
    request.id = 0x600u + kJoint;
    request.len = 8;
    const double frameUs = 1e6 * simbus::frameBits(request) / kBitrate;
    const double limit = 1e6 / (2 * frameUs);
    std::printf("Bare simbus client <-> simulated joint %u, expedited SDO uploads of 0x1000:00\n",
                kJoint);
    std::printf("bus limit at %u bit/s: %.0f pairs/s (two 8-byte frames of %.0f us)\n", kBitrate,
                limit, frameUs);
    std::printf(
        "this machine now: one thread wakes another in %.1f us (an unpaced round trip through the "
        "simulator takes four such wake-ups)\n",
        threadWakeUpUs());
    for (const bool paced : {true, false}) {
        std::vector<std::string> args{"--rate", std::to_string(kBitrate), "--joints",
                                      "0:" + std::to_string(kJoint)};
        if (paced) args.emplace_back("--pacing");
        simkit::TestBench bench(args);
        const PairFigures f = sdoPairs(bench);
        std::printf("%-8s %8.0f pairs/s (%5.1f%% of the bus limit), %d lost\n",
                    paced ? "paced" : "unpaced", f.perSecond, 100 * f.perSecond / limit, f.lost);
        printSpread(paced ? "round trip (the 2 frames' bus time: 222 us)" : "round trip",
                    f.roundTripUs);
        printSpread("  request sent -> answer out on the bus", f.toAnswerUs);
        printSpread("  answer out on the bus -> client has it", f.backUs);
    }

    simkit::TestBench bench({"--rate", std::to_string(kBitrate), "--pacing", "--no-joints"});
    const PacingFigures p = pacingError(bench.bus(0));
    std::printf("Pacing error at %u bit/s (arrival at another participant minus bus time)\n",
                kBitrate);
    printSpread("frames sent one at a time onto an idle bus", p.isolatedUs);
    printSpread("a burst of back-to-back frames", p.burstUs);
    return 0;
}

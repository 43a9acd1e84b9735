// The per-participant send queue: frames beyond its limit are lost and counted, the count reaches
// the participant as one OVERRUN in stream order, and replies are never lost.
#include "sendqueue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

using simbus::MsgType;

// A socket pair whose sending end is non-blocking, as the simulator's sockets are.
struct SocketPair {
    SocketPair() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0);
        ::fcntl(fd[0], F_SETFL, O_NONBLOCK);
        ::fcntl(fd[1], F_SETFL, O_NONBLOCK);
    }
    ~SocketPair() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    // Reads what the participant's end holds.
    void drainInto(std::vector<uint8_t>& bytes) {
        uint8_t buf[65536];
        ssize_t got;
        while ((got = ::read(fd[1], buf, sizeof(buf))) > 0)
            bytes.insert(bytes.end(), buf, buf + got);
    }
    int fd[2];
};

bool pushNumbered(sim::SendQueue& queue, uint32_t seq) {
    uint8_t record[simbus::kFrameRecordSize] = {};
    simbus::Frame frame;
    frame.len = 4;
    std::memcpy(frame.data, &seq, 4);
    simbus::encodeFrame(frame, record);
    return queue.pushFrame(MsgType::Frame, record, sizeof(record));
}

// What the participant read: frame numbers, and every other message as -(type).
std::vector<int64_t> decode(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& overruns) {
    std::vector<int64_t> out;
    size_t pos = 0;
    while (pos + 3 <= bytes.size()) {
        const size_t length = bytes[pos] | size_t(bytes[pos + 1]) << 8;
        const auto type = static_cast<MsgType>(bytes[pos + 2]);
        const uint8_t* payload = bytes.data() + pos + 3;
        if (type == MsgType::Frame) {
            uint32_t seq;
            std::memcpy(&seq, simbus::decodeFrame(payload).data, 4);
            out.push_back(seq);
        } else {
            if (type == MsgType::Overrun) overruns.push_back(simbus::Reader(payload, 4).u32());
            out.push_back(-int64_t(type));
        }
        pos += 2 + length;
    }
    EXPECT_EQ(pos, bytes.size());
    return out;
}

TEST(SendQueue, LosesFramesBeyondItsLimitAndReportsThemInStreamOrder) {
    SocketPair pair;
    sim::SendQueue queue(pair.fd[0]);
    std::vector<uint8_t> read;

    // The participant stops reading: its socket fills, then the queue.
    uint32_t seq = 0;
    EXPECT_FALSE(pushNumbered(queue, seq++)) << "nothing waits: written at once";
    EXPECT_TRUE(queue.empty());
    while (!(queue.flush() == sim::SendQueue::Flush::Blocked && queue.full()))
        pushNumbered(queue, seq++);
    const uint32_t kept = seq;
    constexpr uint32_t kLost = 25;
    for (uint32_t i = 0; i < kLost; ++i) pushNumbered(queue, seq++);
    const std::vector<uint8_t> reply{1, 2, 3};
    queue.push(MsgType::ListReply, reply);  // a reply is never lost

    // It reads again: everything kept, the reply, then one OVERRUN; later frames follow it.
    while (queue.flush() != sim::SendQueue::Flush::Empty) pair.drainInto(read);
    pair.drainInto(read);
    EXPECT_FALSE(pushNumbered(queue, seq)) << "kept again once the overrun was reported";
    EXPECT_EQ(queue.flush(), sim::SendQueue::Flush::Empty);
    pair.drainInto(read);

    std::vector<uint32_t> overruns;
    const auto got = decode(read, overruns);
    std::vector<int64_t> expected;
    for (uint32_t i = 0; i < kept; ++i) expected.push_back(i);
    expected.push_back(-int64_t(MsgType::ListReply));
    expected.push_back(-int64_t(MsgType::Overrun));
    expected.push_back(seq);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(overruns, std::vector<uint32_t>{kLost});
    EXPECT_TRUE(queue.empty());
}

TEST(SendQueue, ReportsAPeerThatIsGone) {
    SocketPair pair;
    sim::SendQueue queue(pair.fd[0]);
    ::close(pair.fd[1]);
    pair.fd[1] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    queue.push(MsgType::ListReply, {0});
    EXPECT_EQ(queue.flush(), sim::SendQueue::Flush::Failed);
}

}  // namespace

// A socket peer of the simulator that speaks the protocol by hand and reads only when the test
// says so: a participant that stops reading, a client that sends what no library would, or
// several hundred connections without a thread each.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "simbusprotocol.h"

namespace simtest {

class RawPeer {
public:
    explicit RawPeer(const std::string& path)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)), reader_(fd_) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        connected_ =
            fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~RawPeer() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    bool send(simbus::MsgType type, const std::vector<uint8_t>& payload = {}) {
        return simbus::writeMessage(fd_, type, payload);
    }
    bool sendBytes(const std::vector<uint8_t>& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    enum class Next { Message, Timeout, End };
    // The next message, waiting up to timeoutMs for it; End once the simulator closed the
    // connection (or sent something out of step).
    Next next(simbus::Message& msg, int timeoutMs) {
        for (;;) {
            switch (reader_.take(msg)) {
                case simbus::MessageReader::Take::Whole:
                    return Next::Message;
                case simbus::MessageReader::Take::OutOfStep:
                    return Next::End;
                case simbus::MessageReader::Take::Incomplete:
                    break;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return Next::Timeout;
            if (reader_.fillOnce() != simbus::MessageReader::Fill::Data) return Next::End;
        }
    }

private:
    int fd_;
    bool connected_ = false;
    simbus::MessageReader reader_;
};

inline std::vector<uint8_t> helloPayload(simbus::Kind kind, uint8_t bus, const std::string& name) {
    simbus::Writer w;
    w.u8(simbus::kProtocolVersion).u8(static_cast<uint8_t>(kind)).u8(bus).u8(0).text(name);
    return w.data();
}

}  // namespace simtest

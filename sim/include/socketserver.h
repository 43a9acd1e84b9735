// The simulator's socket and its one event-loop thread (epoll): accepts connections, checks who
// is at the other end, reads and handles every connection's messages and writes what is queued
// for them. A peer that runs as another user than the simulator (and not as root) is refused, and
// so is every connection beyond kMaxConnections, each with a REFUSED message and one line on
// standard error. When the process runs out of file descriptors, accepting pauses for
// kAcceptBackoffMs (the waiting peers stay in the listen backlog) instead of retrying at once;
// it counts as out of them while fewer than kSpareDescriptors are left, so the process itself
// always has a few.
//
// Threads: listen, run and stop from the simulator's controlling thread; requestFlush and
// busHasRoom from any thread (the bus threads, the loop itself); the rest on the loop thread.
// wakeMutex_ guards flushIds_, roomPending_, wakePending_ and the use of wakeFd_ by other
// threads; connections_ and the accept state belong to the loop thread (and to stop() once the
// loop has ended).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class Connection;
class Simulator;

class SocketServer {
public:
    static constexpr size_t kMaxConnections = 128;
    static constexpr int kAcceptBackoffMs = 100;
    static constexpr int kSpareDescriptors = 8;

    explicit SocketServer(Simulator& simulator);
    ~SocketServer();  // stops
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Listens on path (mode 0600). A stale socket file left by a dead simulator is replaced; a
    // live simulator's socket is not. False with error set.
    bool listen(const std::string& path, std::string& error);
    // Starts the event loop. False with error set when no thread can be started.
    bool run(std::string& error);
    // Ends the loop, closes every connection (clients see their device gone) and removes the
    // socket file. Idempotent.
    void stop();

    // The connection has messages queued: the loop writes them (and handles what it kept back).
    void requestFlush(uint64_t connectionId);
    // A bus has drained after being full: connections that wait for it go on.
    void busHasRoom();

private:
    struct Slot {
        std::unique_ptr<Connection> connection;
        uint32_t events = 0;  // registered with epoll
        bool registered = false;
    };

    void loop();
    int waitMs();
    void acceptReady();
    void admitPeer(int fd);
    void pauseAccepting(int error);
    void resumeAcceptingIfDue();
    void serviceWoken();
    // Registers what the connection waits for, or destroys it when it has finished.
    void update(std::map<uint64_t, Slot>::iterator it);
    void wake();  // caller holds wakeMutex_

    Simulator& simulator_;
    std::string path_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<std::thread::id> loopThread_{};

    std::mutex wakeMutex_;
    std::vector<uint64_t> flushIds_;
    bool roomPending_ = false;
    bool wakePending_ = false;
    bool wakeOpen_ = false;  // wakeFd_ may be written

    // Loop thread only.
    std::map<uint64_t, Slot> connections_;
    uint64_t nextId_ = 2;  // 0 and 1 are the listening socket and the wake-up
    bool acceptPaused_ = false;
    bool acceptFailureLogged_ = false;
    bool capLogged_ = false;
    std::chrono::steady_clock::time_point acceptResumeAt_;
    uint64_t firstToBus_ = 0;  // the connection served first at the last "bus has room"
};

}  // namespace sim

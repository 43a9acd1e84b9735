// Where the simulator's socket lives and who may be at either end of it. The simulator and every
// client apply the same rules: the peer of a connection runs as this process's effective user or
// as root, and the per-user fallback directory is a real directory owned by this user that group
// and others cannot enter.
//
// Plain functions without shared state; any thread.
#pragma once

#include <sys/types.h>

#include <string>

namespace simbus {

struct SocketLocation {
    std::string path;
    // The per-user directory that holds path when neither VK_SIMBUS nor XDG_RUNTIME_DIR named
    // the place; empty otherwise.
    std::string privateDir;
};

// $VK_SIMBUS; else $XDG_RUNTIME_DIR/vk-simbus.sock; else
// ${TMPDIR:-/tmp}/vk-simbus-<effective uid>/vk-simbus.sock in a private directory.
SocketLocation defaultSocketLocation();
inline std::string defaultSocketPath() { return defaultSocketLocation().path; }

// True when dir is a directory (not a symbolic link) owned by this process's effective user with
// no permission for group or others. create: a missing dir is made with mode 0700 first. False
// with error set otherwise; nothing is changed on a directory that fails the check.
bool checkPrivateDir(const std::string& dir, bool create, std::string& error);

// The effective uid of the process at the other end of a connected Unix-domain socket (for a
// client: the process that listens). False when the system cannot tell.
bool peerUid(int fd, uid_t& uid);
// A peer this process trusts: its own effective user or root.
bool trustedUid(uid_t uid);

}  // namespace simbus

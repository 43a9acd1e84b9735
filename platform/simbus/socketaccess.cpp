/*
 * Chooses where the simulator's Unix socket lives and checks who may use it. The socket path comes
 * from VK_SIMBUS, then XDG_RUNTIME_DIR, then a per-user directory under TMPDIR or /tmp. Only that
 * last directory is returned for checkPrivateDir, together with checks of a connected peer's user
 * id.
 */
#include "socketaccess.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace simbus {

namespace {

// Unset and empty both give "", so an empty variable is treated as unset.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : "";
}

}  // namespace

// The second member is the directory the caller must check with checkPrivateDir. It is empty when
// the path came from VK_SIMBUS or XDG_RUNTIME_DIR. Example: with euid 1000 and no TMPDIR, the
// result is /tmp/vk-simbus-1000/vk-simbus.sock with directory /tmp/vk-simbus-1000.
SocketLocation defaultSocketLocation() {
    if (const std::string path = env("VK_SIMBUS"); !path.empty()) return {path, ""};
    if (const std::string dir = env("XDG_RUNTIME_DIR"); !dir.empty())
        return {dir + "/vk-simbus.sock", ""};
    // A shared directory such as /tmp lets any user create the path first; a directory of this
    // user's own, checked before use, does not.
    const std::string tmp = env("TMPDIR");
    const std::string dir =
        (tmp.empty() ? std::string("/tmp") : tmp) + "/vk-simbus-" + std::to_string(::geteuid());
    return {dir + "/vk-simbus.sock", dir};
}

// EEXIST is accepted, so an existing directory goes through the same checks. lstat does not follow
// a symlink, so a link in place of the directory fails the S_ISDIR test. Example: mode 0755 leaves
// 055 in the 077 bits and is refused as "mode 0755".
bool checkPrivateDir(const std::string& dir, bool create, std::string& error) {
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + " is not a directory";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = dir + " belongs to uid " + std::to_string(st.st_uid) + ", not to this user";
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = dir + " is open to other users (mode " + mode + ", not 0700)";
        return false;
    }
    return true;
}

// SO_PEERCRED yields the credentials of the process at the other end of a connected Unix socket. A
// reply of the wrong size is refused.
bool peerUid(int fd, uid_t& uid) {
    ucred cred{};
    socklen_t size = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred))
        return false;
    uid = cred.uid;
    return true;
}

// Accepts the same effective user or root.
bool trustedUid(uid_t uid) { return uid == ::geteuid() || uid == 0; }

}  // namespace simbus

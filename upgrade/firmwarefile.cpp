/*
 * Turns the host's wide-character path into UTF-8, opens that name read-only and keeps it only as
 * a regular file, noting its size once; read then fills buffers until the length or the end of the
 * file, and the destructor closes the descriptor when open kept one.
 */
#include "firmwarefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace upgrade {

bool toUtf8(const std::wstring& path, std::string& out) {
    out.clear();
    for (const wchar_t wc : path) {
        const uint32_t c = uint32_t(wc);
        // Each path character is taken as one code point, and one outside the scalar values fails
        // the whole path. Example: U+00E9 is below 0x800, so it becomes 0xC3 then 0xA9.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

FirmwareFile::~FirmwareFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool FirmwareFile::open(const std::wstring& path) {
    std::string name;
    if (!toUtf8(path, name) || name.empty()) return false;
    // Opened without blocking: a named pipe or a device would otherwise hold the upgrade thread
    // inside open() until someone writes to it. Only a regular file is kept, in blocking mode.
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return false;
    struct stat info {};
    const int flags = ::fcntl(fd_, F_GETFL);
    // One test covers every failure; the descriptor is closed and reset to -1 so the destructor
    // does not close it again.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    size_ = uint64_t(info.st_size);
    return true;
}

long FirmwareFile::read(uint8_t* out, size_t len) {
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::read(fd_, out + done, len - done);
        // A read interrupted by a signal is retried; a zero read is the end of the file and ends
        // the loop with the short count.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return long(done);
}

}  // namespace upgrade

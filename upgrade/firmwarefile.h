// The firmware image file of one upgrade, read as raw bytes. Used by the upgrade thread only.
// The host's wide-character path is taken as Unicode and opened as UTF-8, the file-name encoding
// of this system. Only regular files are taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace upgrade {

class FirmwareFile {
public:
    FirmwareFile() = default;
    ~FirmwareFile();
    FirmwareFile(const FirmwareFile&) = delete;
    FirmwareFile& operator=(const FirmwareFile&) = delete;

    // False when the path is not valid Unicode, or the file cannot be opened or is not a
    // regular file.
    bool open(const std::wstring& path);
    // The size when it was opened.
    uint64_t size() const { return size_; }
    // Fills out with up to len bytes: the count read (less only at the end of the file), or -1
    // on a read error.
    long read(uint8_t* out, size_t len);

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// path as UTF-8; false for a code point that is not a Unicode scalar value.
bool toUtf8(const std::wstring& path, std::string& out);

}  // namespace upgrade

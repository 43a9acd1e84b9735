// MotorInfo: the identity of the current joint as the motor manager last read it, and the
// pure rules that turn the joint's raw objects into it.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

struct MotorInfo {
    int id = 0;                // node id
    uint32_t vendorId = 0;     // 0x1018:1
    QString deviceName;        // 0x1008, Latin-1
    uint32_t productCode = 0;  // 0x1018:2
    QString softwareVersion;   // 0x100A, UTF-8
    QString serialNumber;      // production date 0x2000 and serial number 0x1018:4, see below
    int gearRatio = 0;         // 0x6091:1 / 65536, fraction dropped
};

namespace motorinfo {

// Size of the joint library's string buffers; a text of this length has no terminating zero.
constexpr size_t kTextBufferSize = 64;

// Each number modulo 10,000,000 as seven digits with leading zeros: the date part, when the date
// is not 0, followed by the serial part (14 digits), or the serial part alone.
QString serialNumberText(uint32_t date, uint32_t serial);
// The raw gear ratio is the ratio times 65536.
int gearRatio(uint32_t raw);
// The bytes up to the first zero, at most the whole buffer.
QString latin1Text(const char (&buffer)[kTextBufferSize]);
QString utf8Text(const char (&buffer)[kTextBufferSize]);

}  // namespace motorinfo

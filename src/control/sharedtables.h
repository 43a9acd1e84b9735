// The tables the whole program shares: the keys of the settings file "config/global.ini", the
// value type lists the PDO configuration, the plot and the parameter pages offer, and the display
// names of the objects the live plot watches.
//
// Keys are spelled exactly as they are stored, misspellings included ("Connect/BaundRate",
// "PDO/TrigerWay", "PP/IdImediately", "IP/Stragety"): existing settings files must keep working.
// The tables hold no defaults; every reader passes its own. Immutable; any thread.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include "datatypes.h"

namespace Keys {

namespace Connect {
inline const QString DeviceType = QStringLiteral("Connect/DeviceType");  // int, adapter kind
inline const QString BaundRate = QStringLiteral("Connect/BaundRate");    // int, kbit/s
}  // namespace Connect

namespace PDO {
// int: 0 the joint sends on its event timer; otherwise on SYNC, 1: the plot thread sends SYNC.
inline const QString TrigerWay = QStringLiteral("PDO/TrigerWay");
inline const QString SamplingPeriod = QStringLiteral("PDO/SamplingPeriod");  // int, ms
}  // namespace PDO

namespace Mit {
inline const QString Protocol = QStringLiteral("Mit/Protocol");  // int, 0 PDO ids, 1 29-bit ids
}

namespace SDOParas {
inline const QString IsReadDict = QStringLiteral("SDOParas/IsReadDict");  // bool
}

// The administrator password: only its salted hash is kept, in the form
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in base64). A password put in clear
// under Admin/Password by hand takes precedence and is replaced by its hash at its first use.
namespace Admin {
inline const QString PasswordHash = QStringLiteral("Admin/PasswordHash");
inline const QString Password = QStringLiteral("Admin/Password");
}  // namespace Admin

namespace Plot {
inline const QString FlushInterval = QStringLiteral("Plot/FlushInterval");  // int, ms
inline const QString RetentionTime = QStringLiteral("Plot/RetentionTime");  // int, s
inline const QString Cursor = QStringLiteral("Plot/Cursor");                // bool
}  // namespace Plot

// The control modes' parameters, as the control panel last started or updated each mode. Float
// unless marked (b) bool, (i) int, (u) unsigned int.
namespace PP {
inline const QString TargetPos = QStringLiteral("PP/TargetPos");
inline const QString Vel = QStringLiteral("PP/Vel");
inline const QString Acc = QStringLiteral("PP/Acc");
inline const QString Dec = QStringLiteral("PP/Dec");
inline const QString IsRelative = QStringLiteral("PP/IsRelative");      // (b)
inline const QString IdImediately = QStringLiteral("PP/IdImediately");  // (b)
}  // namespace PP

namespace LPP {
inline const QString LoopCnt = QStringLiteral("LPP/LoopCnt");            // (u) 0: endless
inline const QString IsRelative = QStringLiteral("LPP/IsRelative");      // (b)
inline const QString IdImediately = QStringLiteral("LPP/IdImediately");  // (b)
inline const QString TargetPos = QStringLiteral("LPP/TargetPos");
inline const QString TargetPos2 = QStringLiteral("LPP/TargetPos2");
inline const QString Vel = QStringLiteral("LPP/Vel");
inline const QString Vel2 = QStringLiteral("LPP/Vel2");
inline const QString Acc = QStringLiteral("LPP/Acc");
inline const QString Acc2 = QStringLiteral("LPP/Acc2");
inline const QString Dec = QStringLiteral("LPP/Dec");
inline const QString Dec2 = QStringLiteral("LPP/Dec2");
}  // namespace LPP

namespace PV {
inline const QString TargetVel = QStringLiteral("PV/TargetVel");
inline const QString Acc = QStringLiteral("PV/Acc");
inline const QString Dec = QStringLiteral("PV/Dec");
}  // namespace PV

namespace LPV {
inline const QString TargetVel = QStringLiteral("LPV/TargetVel");
inline const QString TargetVel2 = QStringLiteral("LPV/TargetVel2");
inline const QString Acc = QStringLiteral("LPV/Acc");
inline const QString Acc2 = QStringLiteral("LPV/Acc2");
inline const QString Dec = QStringLiteral("LPV/Dec");
inline const QString Dec2 = QStringLiteral("LPV/Dec2");
inline const QString Delay = QStringLiteral("LPV/Delay");
}  // namespace LPV

namespace PT {
inline const QString TargetTor = QStringLiteral("PT/TargetTor");
inline const QString Slope = QStringLiteral("PT/Slope");
}  // namespace PT

namespace IP {
inline const QString Stragety = QStringLiteral("IP/Stragety");  // (i)
inline const QString TargetPos = QStringLiteral("IP/TargetPos");
inline const QString Itpv = QStringLiteral("IP/Itpv");  // (i)
inline const QString Vel = QStringLiteral("IP/Vel");
inline const QString Acc = QStringLiteral("IP/Acc");
inline const QString Dec = QStringLiteral("IP/Dec");
inline const QString IsSync = QStringLiteral("IP/IsSync");  // (b)
inline const QString HZ = QStringLiteral("IP/HZ");
inline const QString FZ = QStringLiteral("IP/FZ");
}  // namespace IP

namespace CSP {
inline const QString Stragety = QStringLiteral("CSP/Stragety");  // (i)
inline const QString TargetPos = QStringLiteral("CSP/TargetPos");
inline const QString Itpv = QStringLiteral("CSP/Itpv");  // (i)
inline const QString Vel = QStringLiteral("CSP/Vel");
inline const QString Acc = QStringLiteral("CSP/Acc");
inline const QString Dec = QStringLiteral("CSP/Dec");
inline const QString IsSync = QStringLiteral("CSP/IsSync");  // (b)
inline const QString HZ = QStringLiteral("CSP/HZ");
inline const QString FZ = QStringLiteral("CSP/FZ");
}  // namespace CSP

namespace CSV {
inline const QString TargetVel = QStringLiteral("CSV/TargetVel");
inline const QString Itpv = QStringLiteral("CSV/Itpv");  // (i)
inline const QString Acc = QStringLiteral("CSV/Acc");
inline const QString Dec = QStringLiteral("CSV/Dec");
inline const QString IsSync = QStringLiteral("CSV/IsSync");  // (b)
}  // namespace CSV

namespace CST {
inline const QString TargetTor = QStringLiteral("CST/TargetTor");
inline const QString Itpv = QStringLiteral("CST/Itpv");  // (i)
inline const QString Slope = QStringLiteral("CST/Slope");
inline const QString IsSync = QStringLiteral("CST/IsSync");  // (b)
}  // namespace CST

namespace MIT {
inline const QString Itpv = QStringLiteral("MIT/Itpv");  // (i)
inline const QString TargetPos = QStringLiteral("MIT/TargetPos");
inline const QString Vel = QStringLiteral("MIT/Vel");
inline const QString Acc = QStringLiteral("MIT/Acc");
inline const QString Dec = QStringLiteral("MIT/Dec");
inline const QString Tor = QStringLiteral("MIT/Tor");
inline const QString KP = QStringLiteral("MIT/KP");
inline const QString KD = QStringLiteral("MIT/KD");
}  // namespace MIT

namespace LMIT {
inline const QString Delay = QStringLiteral("LMIT/Delay");
inline const QString Itpv = QStringLiteral("LMIT/Itpv");  // (i)
inline const QString TargetPos = QStringLiteral("LMIT/TargetPos");
inline const QString TargetPos2 = QStringLiteral("LMIT/TargetPos2");
inline const QString Vel = QStringLiteral("LMIT/Vel");
inline const QString Vel2 = QStringLiteral("LMIT/Vel2");
inline const QString Acc = QStringLiteral("LMIT/Acc");
inline const QString Acc2 = QStringLiteral("LMIT/Acc2");
inline const QString Dec = QStringLiteral("LMIT/Dec");
inline const QString Dec2 = QStringLiteral("LMIT/Dec2");
inline const QString Tor = QStringLiteral("LMIT/Tor");
inline const QString Tor2 = QStringLiteral("LMIT/Tor2");
inline const QString KP = QStringLiteral("LMIT/KP");
inline const QString KP2 = QStringLiteral("LMIT/KP2");
inline const QString KD = QStringLiteral("LMIT/KD");
inline const QString KD2 = QStringLiteral("LMIT/KD2");
}  // namespace LMIT

// The control panel's loop boxes, as last sent (b); spelled as stored.
namespace Panel {
inline const QString PPIsLoop = QStringLiteral("PP/IsLoop");
inline const QString PVIsLoop = QStringLiteral("PV/isLoop");
inline const QString MITIsLoop = QStringLiteral("MIT?isLoop");
}  // namespace Panel

}  // namespace Keys

// The type codes in the order the lists offer them.
inline const QList<int> dataTypeList = {
#define VK_DATA_TYPE_CODE(code, T, name) code,
    VK_DATA_TYPES(VK_DATA_TYPE_CODE)
#undef VK_DATA_TYPE_CODE
};

// Display name of each type code.
inline const QMap<int, QString> dataTypeNames = {
#define VK_DATA_TYPE_NAME(code, T, name) {code, QStringLiteral(name)},
    VK_DATA_TYPES(VK_DATA_TYPE_NAME)
#undef VK_DATA_TYPE_NAME
};

// The same names by the joint library's type, as the type columns' delegates and lists take them.
inline const QMap<revadida_DataType, QString> dataTypeTexts = {
#define VK_DATA_TYPE_TEXT(code, T, name) {code, QStringLiteral(name)},
    VK_DATA_TYPES(VK_DATA_TYPE_TEXT)
#undef VK_DATA_TYPE_TEXT
};

// Display names of the objects the live plot, its value rows and the status bar watch, keyed by
// (index, subindex): only an exact match of both names an object (the temperature and the MIT
// values are entries 1 of their arrays); every other object is shown by its numbers. The names
// are shown as they are, not translated.
inline const QMap<QPair<int, int>, QString> objectNames = {
    {{0x2016, 1}, QStringLiteral("电机温度")},    {{0x202A, 0}, QStringLiteral("编码器一")},
    {{0x202B, 0}, QStringLiteral("编码器二")},    {{0x5008, 1}, QStringLiteral("MIT实际位置")},
    {{0x5009, 1}, QStringLiteral("MIT实际速度")}, {{0x500A, 1}, QStringLiteral("MIT实际力矩")},
    {{0x500B, 1}, QStringLiteral("MIT目标位置")}, {{0x500C, 1}, QStringLiteral("MIT目标速度")},
    {{0x500D, 1}, QStringLiteral("MIT目标力矩")}, {{0x603F, 0}, QStringLiteral("错误码")},
    {{0x6041, 0}, QStringLiteral("状态字")},      {{0x6062, 0}, QStringLiteral("期望位置")},
    {{0x6064, 0}, QStringLiteral("实际位置")},    {{0x606C, 0}, QStringLiteral("实际速度")},
    {{0x6071, 0}, QStringLiteral("目标扭矩")},    {{0x6077, 0}, QStringLiteral("实际扭矩")},
    {{0x6079, 0}, QStringLiteral("电压")},        {{0x607A, 0}, QStringLiteral("目标位置")},
    {{0x60FF, 0}, QStringLiteral("目标速度")},
};

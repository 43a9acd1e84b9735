// What the tests of the debug and administrator pages share: SDO commands built in one call and
// written out as one text for comparisons, files read and written whole, widgets found by their
// object names, and the power cycle of a simulated joint.
//
// Threads: the test's (GUI) thread.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTest>

#include "qttestbench.h"
#include "sdodata.h"

inline SDOData command(SDOData::SDOMode mode, int type, int index, int subIndex, bool isHex,
                       const QString& value, const QString& remark = QString()) {
    SDOData c;
    c.mode = mode;
    c.type = type;
    c.index = index;
    c.subIndex = subIndex;
    c.isHex = isHex;
    c.writeValue = value;
    c.remark = remark;
    return c;
}

// "1 3 6072:0 1 '1F4' 'remark'": mode, type, index:sub-index (hexadecimal), hex flag, texts.
inline QString commandText(const SDOData& c) {
    return QStringLiteral("%1 %2 %3:%4 %5 '%6' '%7'")
        .arg(int(c.mode))
        .arg(c.type)
        .arg(c.index, 0, 16)
        .arg(c.subIndex, 0, 16)
        .arg(c.isHex)
        .arg(c.writeValue, c.remark);
}

// Empty when the file cannot be read.
inline QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// The child of that object name; the test program stops when there is none.
template <class T>
T* findNamed(QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no child %s", name);
    return found;
}

// The joint off the bus and back, with the values it had stored.
inline void powerCycle(QtTestBench& bench, quint8 node) {
    QCOMPARE(bench.sim().joint(node).control("vanish 30"), std::string());
    QTRY_VERIFY_WITH_TIMEOUT(
        bench.sim().joint(node).inspect([](const simjoint::SimJoint& j) { return j.present(); }),
        10000);
}

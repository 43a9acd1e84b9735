// What the parameter editing tests share: a simulated joint the core is connected to (adapter
// open, the joint selected), a parameter model of its own over a temporary directory, and
// reading the joint's dictionary and the frames sent to it.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "coretestsetup.h"
#include "imotormgr.h"
#include "paramsmodel.h"
#include "qttestbench.h"

inline IMotorMgr* motorMgr() { return ControlManager::getInstance().getMotorMgr(); }

// Joint 3 with a full error history, so that every row of the parameter table can be read
// (an entry past the history aborts, and the joint library waits out its time-out on an abort),
// and the options given.
inline std::vector<std::string> jointArgs(std::initializer_list<std::string> more = {}) {
    std::vector<std::string> args{"--joints", "0:3", "--set", "0x1003:0=10"};
    args.insert(args.end(), more);
    return args;
}

// A bench with the given joints; the core's adapter open on bus 0 and joint `node` selected, so
// the device is Connected. Closes the adapter before the bench goes.
struct ConnectedJoint {
    explicit ConnectedJoint(const std::vector<std::string>& args = jointArgs(), int node = 3)
        : bench(args), nodeId(uint8_t(node)) {
        if (devManager()->open(canableAt1000())) motorMgr()->setCurrentId(node);
        connected = devManager()->getDeviceState()->getState() == IDeviceState::Connected;
        QList<CanMsgRecord> forget;
        IDevManager::takeLogFrames(forget);
    }

    template <class F>
    auto inspect(F f) {
        return bench.sim().joint(nodeId).inspect(f);
    }

    quint64 uintOf(quint16 index, quint8 subIndex) {
        return inspect([&](const simjoint::SimJoint& j) {
            return quint64(j.dictionary().getUInt(index, subIndex));
        });
    }
    qint64 intOf(quint16 index, quint8 subIndex) {
        return inspect([&](const simjoint::SimJoint& j) {
            return qint64(j.dictionary().getInt(index, subIndex));
        });
    }

    // SDO downloads started towards the joint since the last call.
    int downloadsSent() {
        QList<CanMsgRecord> frames;
        IDevManager::takeLogFrames(frames);
        return int(std::count_if(frames.begin(), frames.end(), [this](const CanMsgRecord& r) {
            return r.direction == 1 && r.id == 0x600u + nodeId && !r.data.isEmpty() &&
                   (uchar(r.data.at(0)) & 0xE0) == 0x20;
        }));
    }

    QtTestBench bench;
    CloseDeviceAtEnd closeAtEnd;
    uint8_t nodeId;
    bool connected = false;
};

// A parameter model of the test's own, keeping its custom list in a temporary directory.
// listFile, when given, is the content of its custom list file when it starts.
struct ModelInDir {
    explicit ModelInDir(const QByteArray& listFile = {}) {
        if (!listFile.isEmpty()) writeFile(listPath(), listFile);
        ParamsModel::setBaseDirectory(dir.path());
        model = std::make_unique<ParamsModel>();
    }
    QString listPath() const { return dir.filePath(QStringLiteral("config/custom_paras.ini")); }

    static void writeFile(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::unique_ptr<ParamsModel> model;
};

// The row of a key, the test failing when there is none.
inline int rowOf(const ParamsModel& model, quint32 index, quint32 subIndex) {
    const int row = model.rowOf(DictIndex{index, subIndex});
    if (row < 0) qFatal("no row for %x:%x", index, subIndex);
    return row;
}

inline QVariant cell(const ParamsModel& model, int row, int column) {
    return model.index(row, column).data(Qt::DisplayRole);
}

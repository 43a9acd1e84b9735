// The looping modes through the motor control against a simulated joint (under ThreadSanitizer
// too): profile position legs arrive and turn, absolute and relative, announcing their cycles and
// the end of a finite count; endless legs stop within the poll, the reads and the control word;
// a failed position read or leg start ends the run with its text. Profile velocity legs start
// with the second set and hold each for the delay. The impedance sets switch every delay, the
// joint's limits read once for both sets and the inner start; an update leaves the running loop
// its legs and says so in the log; stop (and the destruction after it) write control word 7 from
// the inner and the outer mode. update is refused by all three; a looping mode destroyed while it
// runs ends its worker.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ctlmodetestsupport.h"
#include "modeforloopmit.h"
#include "modeforlooppp.h"
#include "modeforlooppv.h"
#include "sharedtables.h"

namespace {

constexpr quint8 kNode = 3;
constexpr float kPositionStep = 25.0f / 65535;
// What a stop of LoopPP may wait for: the poll's sleep, three position reads, control word 7.
constexpr qint64 kLoopPPStopMs = 100 + 3 * 100 + 100;

QVariantMap lppParams(float first, float second, bool relative, int loopCnt) {
    return params({{Keys::LPP::LoopCnt, loopCnt},
                   {Keys::LPP::IsRelative, relative},
                   {Keys::LPP::IdImediately, true},
                   {Keys::LPP::TargetPos, first},
                   {Keys::LPP::TargetPos2, second},
                   {Keys::LPP::Vel, 200000},
                   {Keys::LPP::Vel2, 100000},
                   {Keys::LPP::Acc, 2000000},
                   {Keys::LPP::Acc2, 2000000},
                   {Keys::LPP::Dec, 2000000},
                   {Keys::LPP::Dec2, 2000000}});
}

QVariantMap lpvParams(float delayS) {
    return params({{Keys::LPV::TargetVel, 5000},
                   {Keys::LPV::TargetVel2, -7000},
                   {Keys::LPV::Acc, 100000},
                   {Keys::LPV::Acc2, 200000},
                   {Keys::LPV::Dec, 100000},
                   {Keys::LPV::Dec2, 200000},
                   {Keys::LPV::Delay, delayS}});
}

// Legs of some 40 ticks of 2 ms: a loaded machine drops ticks, which stretch a leg (each command
// follows the profile tick by tick), and each leg must still reach its target within the delay.
QVariantMap lmitParams(float delayS) {
    return params({{Keys::LMIT::Delay, delayS},
                   {Keys::LMIT::Itpv, 2},
                   {Keys::LMIT::TargetPos, 0.3},
                   {Keys::LMIT::TargetPos2, -0.3},
                   {Keys::LMIT::Vel, 20},
                   {Keys::LMIT::Vel2, 20},
                   {Keys::LMIT::Acc, 400},
                   {Keys::LMIT::Acc2, 400},
                   {Keys::LMIT::Dec, 400},
                   {Keys::LMIT::Dec2, 400},
                   {Keys::LMIT::Tor, 0},
                   {Keys::LMIT::Tor2, 0.1},
                   {Keys::LMIT::KP, 100},
                   {Keys::LMIT::KP2, 100},
                   {Keys::LMIT::KD, 2},
                   {Keys::LMIT::KD2, 2}});
}

QStringList textsOf(const QSignalSpy& spy) {
    QStringList texts;
    for (const QList<QVariant>& signal : spy) texts << signal.first().toString();
    return texts;
}

QString cycle(int n) { return QStringLiteral("正在执行第%1次循环!").arg(n); }

bool looping(ICtlMode* mode) {
    if (auto* pp = qobject_cast<ModeForLoopPP*>(mode)) return pp->isRunning();
    if (auto* pv = qobject_cast<ModeForLoopPV*>(mode)) return pv->isRunning();
    if (auto* mit = qobject_cast<ModeForLoopMIT*>(mode)) return mit->isRunning();
    return false;
}

// The values written to the object, in order.
QList<qint32> writtenValues(const QList<SdoWrite>& writes, const QString& object) {
    QList<qint32> values;
    for (const SdoWrite& write : writes) {
        if (write.text.startsWith(object + "="))
            values << qint32(write.text.mid(object.size() + 1).toUInt(nullptr, 16));
    }
    return values;
}

}  // namespace

class LoopingModesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    void profilePositionLegsArriveAndTurn_data() {
        QTest::addColumn<bool>("relative");
        QTest::addColumn<float>("first");
        QTest::addColumn<float>("second");
        QTest::addColumn<qint64>("end");  // where the joint stands after the two legs
        // Slow answers: a read sent once a leg has started is answered with the joint well on
        // its way, so a relative leg must know where it began before it starts.
        QTest::addColumn<int>("answerDelayMs");
        QTest::newRow("absolute") << false << 8000.0f << -6000.0f << qint64(-6000) << 0;
        QTest::newRow("relative") << true << 8000.0f << -6000.0f << qint64(2000) << 0;
        QTest::newRow("relative, slow answers")
            << true << 8000.0f << -6000.0f << qint64(2000) << 30;
    }

    void profilePositionLegsArriveAndTurn() {
        QFETCH(bool, relative);
        QFETCH(float, first);
        QFETCH(float, second);
        QFETCH(qint64, end);
        QFETCH(int, answerDelayMs);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        const std::string delay = "joint bus=0 node=3 sdo-delay " + std::to_string(answerDelayMs);
        QVERIFY(bench.sim().control(delay).rfind("ok", 0) == 0);
        ControlUnderTest ctl;
        QSignalSpy infos(&ctl, &IManager::info);
        QVERIFY(ctl.setMode(ICtlMode::LoopPP));
        takeFrames();

        // One cycle: two legs, then the end text; the state stays Run.
        QVERIFY(ctl.start(lppParams(first, second, relative, 1)));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QTRY_VERIFY_WITH_TIMEOUT(infos.size() == 3 && !looping(ctl.getMode()), 10000);
        QCOMPARE(textsOf(infos), (QStringList{cycle(1), cycle(1), "控制结束，请点击停止按钮!"}));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        const QList<SdoWrite> writes = sdoWritesWithTimes(takeFrames(), kNode);
        QCOMPARE(writtenValues(writes, "607A:0"), (QList<qint32>{qint32(first), qint32(second)}));
        const QString word = relative ? "6F" : "2F";
        QCOMPARE(writtenValues(writes, "6040:0"),
                 (QList<qint32>{6, 7, word.toInt(nullptr, 16), word.toInt(nullptr, 16) | 0x10, 6, 7,
                                word.toInt(nullptr, 16), word.toInt(nullptr, 16) | 0x10}));
        QVERIFY(qAbs(jointInt(bench, kNode, 0x6064, 0) - end) < 100);
        QVERIFY(!ctl.update(lppParams(0, 0, false, 1)));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);

        QVERIFY(ctl.stop());
        QCOMPARE(sdoWrites(takeFrames(), kNode), QStringList{"6040:0=7"});
        QTRY_COMPARE(infos.size(), 4);
        QCOMPARE(infos.last().first().toString(), QStringLiteral("控制停止!"));
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void endlessProfilePositionLegsStopPromptly() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QSignalSpy infos(&ctl, &IManager::info);
        QVERIFY(ctl.setMode(ICtlMode::LoopPP));
        QVERIFY(ctl.start(lppParams(3000, -3000, false, 0)));
        // Legs 1 and 2 are cycle 1, legs 3 and 4 cycle 2, and so on.
        QTRY_VERIFY_WITH_TIMEOUT(infos.size() >= 5, 20000);
        QCOMPARE(textsOf(infos).mid(0, 5),
                 (QStringList{cycle(1), cycle(1), cycle(2), cycle(2), cycle(3)}));

        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(ctl.stop());
        QVERIFY2(stopping.elapsed() <= kLoopPPStopMs,
                 qPrintable(QString::number(stopping.elapsed())));
        QVERIFY(!looping(ctl.getMode()));
        QTRY_VERIFY(textsOf(infos).contains("控制停止!"));
        QVERIFY(!textsOf(infos).contains("控制结束，请点击停止按钮!"));
        QCOMPARE(textsOf(infos).last(), QStringLiteral("控制停止!"));
        const QStringList writes = sdoWrites(takeFrames(), kNode);
        QCOMPARE(writes.last(), QStringLiteral("6040:0=7"));
        qint32 position = 0;
        QCOMPARE(revadida_getActualPos(0, kNode, &position, kAnsweredCallMs), 0);
        QVERIFY(sdoWrites(takeFrames(), kNode).isEmpty());
    }

    void aFailureEndsTheProfilePositionLoop_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("shown");
        QTest::newRow("position reads") << "abort 0x6064"
                                        << "执行失败,获取位置失败!";
        QTest::newRow("leg start") << "abort 0x6081"
                                   << "执行失败";
    }

    void aFailureEndsTheProfilePositionLoop() {
        QFETCH(QString, fault);
        QFETCH(QString, shown);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        QVERIFY(bench.sim().control("joint bus=0 node=3 " + fault.toStdString()).rfind("ok", 0) ==
                0);
        ControlUnderTest ctl;
        QVERIFY(ctl.setMode(ICtlMode::LoopPP));
        QVERIFY(ctl.start(lppParams(3000, -3000, false, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(!looping(ctl.getMode()), 10000);
        QTRY_COMPARE(bench.presenter().texts(), QStringList{shown});
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QVERIFY(ctl.stop());
    }

    void profileVelocityLegsHoldForTheDelay() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QSignalSpy infos(&ctl, &IManager::info);
        QVERIFY(ctl.setMode(ICtlMode::LoopPV));
        takeFrames();
        QVERIFY(ctl.start(lpvParams(0.3f)));
        QList<SdoWrite> writes;
        QTRY_VERIFY_WITH_TIMEOUT((writes += sdoWritesWithTimes(takeFrames(), kNode),
                                  writtenValues(writes, "60FF:0").size() >= 3),
                                 10000);
        QVERIFY(!ctl.update(lpvParams(1)));
        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(ctl.stop());
        // The poll's sleep and control word 7, or an inner start and control word 7.
        QVERIFY2(stopping.elapsed() <= 100 + 100 + 20 * 100,
                 qPrintable(QString::number(stopping.elapsed())));
        QVERIFY(!looping(ctl.getMode()));
        writes += sdoWritesWithTimes(takeFrames(), kNode);
        QCOMPARE(writes.last().text, QStringLiteral("6040:0=7"));

        // Set B first, then A, B; each leg at least the delay after the one before.
        QCOMPARE(writtenValues(writes, "60FF:0").mid(0, 3), (QList<qint32>{-7000, 5000, -7000}));
        QCOMPARE(writtenValues(writes, "6083:0").mid(0, 3),
                 (QList<qint32>{200000, 100000, 200000}));
        QList<QTime> legs;
        for (const SdoWrite& write : writes) {
            if (write.text == "6060:0=3") legs << write.time;
        }
        for (int k = 1; k < legs.size(); ++k) QVERIFY(legs[k - 1].msecsTo(legs[k]) >= 300 - 3);
        QTRY_COMPARE(textsOf(infos), QStringList{"控制停止!"});
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void impedanceSetsSwitchEveryDelay() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ControlUnderTest ctl;
        QSignalSpy infos(&ctl, &IManager::info);
        QVERIFY(ctl.setMode(ICtlMode::LoopMIT));
        takeFrames();
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(ctl.start(lmitParams(0.4f)));

        // The commands reach the first set's target, then the second's, then the first's, each
        // with its set's torque (a new leg's first command lies next to the old leg's target).
        // Every command is looked at, in order: a leg's target is found however briefly it was
        // held, and a leg that fell short of its target is not passed over. The targets alternate:
        // once one is found, asking for it again (as QTRY does) finds it at once.
        QList<CanMsgRecord> frames;
        QList<simjoint::MitSetpoint> sent;
        int looked = 0;  // the commands before this one are behind the last target found
        float found = 0;
        simjoint::MitLimits limits;
        const auto commandedNear = [&](float target) {
            if (found == target) return true;
            const QList<CanMsgRecord> more = takeFrames();
            frames += more;
            if (limits.pMax <= limits.pMin) limits = jointLimits(bench, kNode);
            sent += commandsIn(more, kNode, limits);
            const float torque = target > 0 ? 0.0f : 0.1f;
            while (looked < sent.size()) {
                const simjoint::MitSetpoint& command = sent[looked++];
                if (std::fabs(command.pos - target) <= kPositionStep &&
                    std::fabs(command.tor - torque) <= 64.0f / 4095) {
                    found = target;
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(commandedNear(0.3f), 10000);
        // The ten limits were read once, before the worker started: its inner start takes them.
        int limitReads = 0;
        for (const CanMsgRecord& frame : sentOnly(frames)) {
            const bool read = frame.id == 0x600u + kNode && quint8(frame.data.at(0)) == 0x40;
            const quint32 index = littleEndian(frame.data, 1, 2);
            limitReads += read && index >= 0x2140 && index <= 0x2149 ? 1 : 0;
        }
        QCOMPARE(limitReads, 10);
        QTRY_VERIFY_WITH_TIMEOUT(commandedNear(-0.3f), 10000);
        QVERIFY(elapsed.elapsed() >= 400);
        QTRY_VERIFY_WITH_TIMEOUT(commandedNear(0.3f), 10000);
        QVERIFY(elapsed.elapsed() >= 800);

        // An update is not taken: the log says so, and the legs stay until the next start.
        LogRecorder log("app");
        QVariantMap wider = lmitParams(0.4f);
        wider.insert(Keys::LMIT::TargetPos, 0.6);
        wider.insert(Keys::LMIT::TargetPos2, -0.6);
        QVERIFY(!ctl.update(wider));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Run);
        QCOMPARE(log.count("the running loop keeps its legs until the next start"), 1);
        const int updated = sent.size();
        QTRY_VERIFY_WITH_TIMEOUT(commandedNear(-0.3f), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(commandedNear(0.3f), 10000);
        for (int k = updated; k < sent.size(); ++k)
            QVERIFY(std::fabs(sent[k].pos) <= 0.3f + kPositionStep);

        // Stop: the inner mode's control word 7 and text, then the outer mode's.
        QVERIFY(ctl.stop());
        QVERIFY(!looping(ctl.getMode()));
        QCOMPARE(sdoWrites(takeFrames(), kNode), (QStringList{"6040:0=7", "6040:0=7"}));
        qint32 position = 0;
        QCOMPARE(revadida_getActualPos(0, kNode, &position, kAnsweredCallMs), 0);
        QVERIFY(sentOn(takeFrames(), 0x200 + kNode, 8).isEmpty());
        QTRY_COMPARE(textsOf(infos), (QStringList{"控制停止!", "控制停止!"}));
        // Exchanged for another mode once stopped, it goes without sending anything.
        QVERIFY(ctl.setMode(ICtlMode::PP));
        QCOMPARE(sdoWrites(takeFrames(), kNode), QStringList());
        QCOMPARE(infos.size(), 2);
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void destroyedWhileLoopingItEndsItsWorker_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QVariantMap>("given");
        QTest::newRow("LoopPP") << int(ICtlMode::LoopPP) << lppParams(3000, -3000, false, 0);
        QTest::newRow("LoopPV") << int(ICtlMode::LoopPV) << lpvParams(0.2f);
    }

    void destroyedWhileLoopingItEndsItsWorker() {
        QFETCH(int, modeId);
        QFETCH(QVariantMap, given);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        {
            ControlUnderTest ctl;
            QVERIFY(ctl.setMode(modeId));
            QVERIFY(ctl.start(given));
            QList<SdoWrite> writes;
            QTRY_VERIFY_WITH_TIMEOUT((writes += sdoWritesWithTimes(takeFrames(), kNode),
                                      writtenValues(writes, "6060:0").size() >= 2),
                                     10000);
        }
        takeFrames();
        qint32 position = 0;
        QCOMPARE(revadida_getActualPos(0, kNode, &position, kAnsweredCallMs), 0);
        QVERIFY(sdoWrites(takeFrames(), kNode).isEmpty());
    }
};

VK_QTEST_MAIN(LoopingModesTest)
#include "loopingmodes_test.moc"

// The two trajectory plans on a bench: every set-point frame of the sine (its values, amplitude
// and period; a SYNC after each when synchronous) and of the trapezoid (the profile point by
// point, then the exact target in the last tick, also for a plan of no duration or of an endless
// one), a stop that ends the stream without the target frame, and a plan started again from its
// beginning. The master's own target position mirrors the last set-point.
#include <QTest>
#include <cmath>
#include <limits>

#include "ctlmodetestsupport.h"
#include "planforsin.h"
#include "planfortrapezoidal.h"
#include "trapezoidalprofile.h"

Q_DECLARE_METATYPE(TrapezoidalPlanParams)

namespace {

constexpr quint8 kNode = 3;

qint32 localTargetPos() { return qint32(localInt(0x607A, 0, REVADIDA_INT32)); }

}  // namespace

class TrajectoryPlanTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    void sineStreamsItsAmplitudeAndPeriod() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        const SinPlanParams params{1000.0f, 2.0f, 500.0f, 5, true};
        PlanForSin plan(kNode, params);
        QCOMPARE(plan.strategyId(), 1);
        takeFrames();
        plan.start();
        QList<CanMsgRecord> frames;
        QTRY_VERIFY_WITH_TIMEOUT((frames += takeFrames(), setPointCount(frames, kNode) > 250),
                                 10000);
        plan.stop();
        frames += takeFrames();

        const QList<qint32> values = setPoints(frames, kNode, true);
        QCOMPARE(syncFrames(frames), values.size());
        for (int k = 0; k < values.size(); ++k) {
            const double exact = 1000.0 + 500.0 * std::sin(2.0 * M_PI * 2.0 * (k * 5) / 1000.0);
            QVERIFY2(std::fabs(values[k] - std::trunc(exact)) <= 1,
                     qPrintable(QStringLiteral("%1: %2").arg(k).arg(values[k])));
        }
        // One period every 100 ticks, the amplitude about the centre.
        QCOMPARE(values[0], 1000);
        for (int k = 0; k + 100 < values.size(); ++k)
            QVERIFY(qAbs(values[k] - values[k + 100]) <= 1);
        QCOMPARE(*std::max_element(values.begin(), values.end()), 1500);
        QVERIFY(*std::min_element(values.begin(), values.end()) <= 501);
        QCOMPARE(localTargetPos(), values.last());

        // Nothing after the stop; a stop of an ended plan returns at once.
        qint32 position = 0;
        QCOMPARE(revadida_getActualPos(0, kNode, &position, kAnsweredCallMs), 0);
        QVERIFY(setPoints(takeFrames(), kNode, true).isEmpty());
        plan.stop();
        QVERIFY(plan.isFinished());
    }

    void sineWithoutAmplitudeOrFrequencyHoldsTheCentre() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        for (const SinPlanParams& params : {SinPlanParams{-200.7f, 0.0f, 300.0f, 2, false},
                                            SinPlanParams{-200.7f, 5.0f, 0.0f, 2, false}}) {
            PlanForSin plan(kNode, params);
            takeFrames();
            plan.start();
            QList<CanMsgRecord> frames;
            QTRY_VERIFY((frames += takeFrames(), setPointCount(frames, kNode) >= 20));
            plan.stop();
            frames += takeFrames();
            QCOMPARE(syncFrames(frames), 0);
            for (const qint32 value : setPoints(frames, kNode, false)) QCOMPARE(value, -200);
        }
    }

    void trapezoidEndsWithItsTarget_data() {
        QTest::addColumn<TrapezoidalPlanParams>("params");
        QTest::addColumn<int>("profileFrames");  // before the target frame
        // 0.7 s, whose end at 700 ms is a tick of its own.
        QTest::newRow("trapezoid, 0.7 s at 2 ms")
            << TrapezoidalPlanParams{0, 0, 10000, 20000, 100000, 100000, 2, false} << 351;
        QTest::newRow("synchronous, from a moving start")
            << TrapezoidalPlanParams{-500.5f, 3000, 2000, 20000, 100000, 100000, 5, true} << -1;
        QTest::newRow("target is the start: no duration")
            << TrapezoidalPlanParams{700, 0, 700, 100, 10, 10, 2, true} << 1;
        QTest::newRow("maximum velocity 0: endless, ends after one tick")
            << TrapezoidalPlanParams{100, 0, 900, 0, 10, 10, 2, false} << 1;
    }

    void trapezoidEndsWithItsTarget() {
        QFETCH(TrapezoidalPlanParams, params);
        QFETCH(int, profileFrames);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        PlanForTrapezoidal plan(kNode, params);
        QCOMPARE(plan.strategyId(), 0);
        TrapezoidalProfile profile;
        profile.plan(params.targetPos, params.startPos, params.startVel, params.vel, params.acc,
                     params.dec);
        const qint32 endMs = PlanForTrapezoidal::endMs(profile);
        if (profileFrames < 0) profileFrames = endMs / params.itpv + 1;
        takeFrames();
        plan.start();
        QTRY_VERIFY_WITH_TIMEOUT(plan.isFinished(), 10000);

        const QList<CanMsgRecord> frames = takeFrames();
        const QList<qint32> values = setPoints(frames, kNode, params.isSync);
        QCOMPARE(values.size(), profileFrames + 1);
        for (int k = 0; k < profileFrames; ++k)
            QCOMPARE(values[k], PlanForTrapezoidal::standingAt(profile, k * params.itpv).position);
        QCOMPARE(values.first(), qint32(std::trunc(params.startPos)));
        QCOMPARE(values.last(), qint32(params.targetPos));
        QCOMPARE(localTargetPos(), qint32(params.targetPos));
        QCOMPARE(syncFrames(frames), params.isSync ? values.size() : 0);

        // Started again, it runs from its beginning with the same parameters.
        plan.start();
        QTRY_VERIFY_WITH_TIMEOUT(plan.isFinished(), 10000);
        QCOMPARE(setPoints(takeFrames(), kNode, params.isSync), values);
    }

    void trapezoidStoppedEarlySendsNoTarget() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        // 100 s of motion.
        PlanForTrapezoidal plan(kNode, {0, 0, 1000000, 10000, 100000, 100000, 1, false});
        takeFrames();
        plan.start();
        QList<CanMsgRecord> frames;
        QTRY_VERIFY((frames += takeFrames(), setPointCount(frames, kNode) >= 50));
        plan.stop();
        QVERIFY(plan.isFinished());
        frames += takeFrames();
        const QList<qint32> values = setPoints(frames, kNode, false);
        QVERIFY(values.last() < 1000000);
        QVERIFY(!values.contains(1000000));
    }

    void endOfAnEndlessOrHugeProfile() {
        TrapezoidalProfile endless;
        endless.plan(900, 100, 0, 0, 10, 10);
        QCOMPARE(PlanForTrapezoidal::endMs(endless), std::numeric_limits<qint32>::min());
        TrapezoidalProfile huge;
        huge.plan(1e9f, 0, 0, 1, 1, 1);
        QCOMPARE(PlanForTrapezoidal::endMs(huge), std::numeric_limits<qint32>::min());
        TrapezoidalProfile ordinary;
        ordinary.plan(10000, 0, 0, 20000, 100000, 100000);
        QCOMPARE(PlanForTrapezoidal::endMs(ordinary), 700);
    }
};

VK_QTEST_MAIN(TrajectoryPlanTest)
#include "trajectoryplan_test.moc"

// The motor control's state table with a recording mode (start, update and stop from each state,
// what reaches the mode, the state signal, the parameters saved before start and update also when
// refused), an update after a failed stop refused until a stop succeeds, setMode (kept, exchanged,
// refused while a motion runs or for ids no mode serves), init and uninit, the names of states and
// modes, and the default stop with no adapter open.
#include <QSignalSpy>
#include <QTest>

#include "ctlmodetestsupport.h"
#include "isettings.h"
#include "modeforpp.h"
#include "sharedtables.h"

// Lets ICtlState::State travel in a QVariant, which the stateTable columns need for QFETCH and
// ctlStatesOf needs to read the spy's recorded arguments.
Q_DECLARE_METATYPE(ICtlState::State)

namespace {

// Records what reaches it; answers start, update and stop with *result.
class RecordingMode : public ICtlMode {
public:
    // Reports ICtlMode::PV as its id. The journal and result are borrowed pointers, so both must
    // outlive the mode; the tests keep them beside the control that owns it.
    RecordingMode(IMotorCtl* ctl, QStringList* journal, const bool* result)
        : ICtlMode(ctl, ICtlMode::PV), journal_(journal), result_(result) {}

    bool start(const QVariantMap& params) override { return record("start", params); }
    bool update(const QVariantMap& params) override { return record("update", params); }
    bool stop() override { return record("stop", {}); }
    QString name() const override { return QStringLiteral("recording"); }

private:
    // Logs the operation name followed by the TargetPos parameter as text. With empty params that
    // is just "start"; with TargetPos 517 it is "start517". It answers with the current *result_,
    // so a test can change the answer between calls.
    bool record(const char* operation, const QVariantMap& params) {
        *journal_ << QString::fromLatin1(operation) + params.value(Keys::PP::TargetPos).toString();
        return *result_;
    }

    QStringList* const journal_;
    const bool* const result_;
};

// A control whose mode records what reaches it in journal and answers with result.
struct RecordingControl : ControlUnderTest {
    // Installs the recording mode through replaceMode, so every start, update and stop on this
    // control reaches the journal below.
    RecordingControl() { replaceMode(std::make_unique<RecordingMode>(this, &journal, &result)); }
    QStringList journal;
    // Starts true so that the setup calls in each test succeed before a test sets the answer it
    // checks.
    bool result = true;
};

// The control saves parameters into these shared settings, so reading them back shows what was
// saved.
ISettings* settings() { return ControlManager::getInstance().getSettings(); }

using StateList = QList<ICtlState::State>;

// Turns each recorded emission into its first argument, the new state, in emission order.
StateList ctlStatesOf(const QSignalSpy& spy) {
    StateList states;
    for (const QList<QVariant>& args : spy) states << args.at(0).value<ICtlState::State>();
    return states;
}

}  // namespace

class MotorCtlTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every test function, so the ControlManager singleton that supplies the
    // motor manager and the settings is ready for all of them.
    void initTestCase() { initCore(); }

    // A fresh IMotorCtl has neither state nor mode until init. init must set Stop and the profile
    // position mode without emitting motorCtlStateChanged.
    void initGivesProfilePositionInStopSilently() {
        IMotorCtl ctl(ControlManager::getInstance().getMotorMgr());
        QVERIFY(!ctl.getState());
        QVERIFY(!ctl.getMode());
        QSignalSpy changes(&ctl, &IMotorCtl::motorCtlStateChanged);
        QVERIFY(ctl.init());
        QCOMPARE(ctl.getState()->getState(), ICtlState::Stop);
        QCOMPARE(ctl.getState()->name(), QStringLiteral("停止状态"));
        QCOMPARE(ctl.getMode()->getModeId(), int(ICtlMode::PP));
        QCOMPARE(ctl.getMode()->name(), QStringLiteral("轮廓位置模式"));
        QCOMPARE(ctl.getMotorMgr(), ControlManager::getInstance().getMotorMgr());
        QVERIFY(changes.isEmpty());
    }

    // Each row gives the starting state, the call, the mode's answer, the expected return value,
    // the expected state afterwards, the signals emitted, and which calls reach the mode (names
    // only). Rows where the state refuses the call expect no mode call. The Update to Update row
    // expects no signal because the state does not change.
    void stateTable_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("modeResult");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<ICtlState::State>("to");
        QTest::addColumn<StateList>("signalled");
        QTest::addColumn<QStringList>("modeCalls");
        using S = ICtlState;
        QTest::newRow("Stop start ok")
            << "Stop"
            << "start" << true << true << S::Run << StateList{S::Run} << QStringList{"start"};
        QTest::newRow("Stop start failed")
            << "Stop"
            << "start" << false << false << S::Stop << StateList{} << QStringList{"start"};
        QTest::newRow("Stop update refused")
            << "Stop"
            << "update" << true << false << S::Stop << StateList{} << QStringList{};
        QTest::newRow("Stop stop refused")
            << "Stop"
            << "stop" << true << false << S::Stop << StateList{} << QStringList{};
        QTest::newRow("Run update ok") << "Run"
                                       << "update" << true << true << S::Update
                                       << StateList{S::Update} << QStringList{"update"};
        QTest::newRow("Run update failed")
            << "Run"
            << "update" << false << false << S::Run << StateList{} << QStringList{"update"};
        QTest::newRow("Run stop ok")
            << "Run"
            << "stop" << true << true << S::Stop << StateList{S::Stop} << QStringList{"stop"};
        QTest::newRow("Run stop failed")
            << "Run"
            << "stop" << false << false << S::Run << StateList{} << QStringList{"stop"};
        QTest::newRow("Run start refused")
            << "Run"
            << "start" << true << false << S::Run << StateList{} << QStringList{};
        QTest::newRow("Update update ok, no second signal")
            << "Update"
            << "update" << true << true << S::Update << StateList{} << QStringList{"update"};
        QTest::newRow("Update update failed")
            << "Update"
            << "update" << false << false << S::Update << StateList{} << QStringList{"update"};
        QTest::newRow("Update stop ok")
            << "Update"
            << "stop" << true << true << S::Stop << StateList{S::Stop} << QStringList{"stop"};
        QTest::newRow("Update start refused")
            << "Update"
            << "start" << true << false << S::Update << StateList{} << QStringList{};
    }

    void stateTable() {
        QFETCH(QString, from);
        QFETCH(QString, operation);
        QFETCH(bool, modeResult);
        QFETCH(bool, returned);
        QFETCH(ICtlState::State, to);
        QFETCH(StateList, signalled);
        QFETCH(QStringList, modeCalls);

        // The starting state is reached with real calls while result is still true: start for Run,
        // then update as well for Update.
        RecordingControl ctl;
        if (from != "Stop") QVERIFY(ctl.start({}));
        if (from == "Update") QVERIFY(ctl.update({}));
        QCOMPARE(ctl.getState()->getState(),
                 from == "Stop" ? ICtlState::Stop
                                : (from == "Run" ? ICtlState::Run : ICtlState::Update));
        // Clearing the journal and setting the answer only after setup means that only the
        // operation under test is recorded and answered with modeResult.
        ctl.journal.clear();
        ctl.result = modeResult;

        QSignalSpy changes(&ctl, &IMotorCtl::motorCtlStateChanged);
        // A slot sees the new state in place.
        StateList seen;
        // Reading the state inside the slot checks that the new state is already in place when the
        // signal is emitted, not set afterwards.
        connect(&ctl, &IMotorCtl::motorCtlStateChanged, this,
                [&] { seen << ctl.getState()->getState(); });
        // The marker comes from the row's tag, so each row saves a value tied to itself, kept in
        // the range 0 to 99999.
        const int marker = int(qHash(QString::fromLatin1(QTest::currentDataTag())) % 100000);
        const QVariantMap params{{Keys::PP::TargetPos, marker}};
        bool got = false;
        if (operation == "start") got = ctl.start(params);
        if (operation == "update") got = ctl.update(params);
        if (operation == "stop") got = ctl.stop();

        QCOMPARE(got, returned);
        QCOMPARE(ctl.getState()->getState(), to);
        QCOMPARE(ctlStatesOf(changes), signalled);
        QCOMPARE(seen, signalled);
        QStringList expectedCalls;
        // start and update carry the marker because they receive params. stop receives an empty
        // map, so for marker 517 the expected list is "update517" or just "stop".
        for (const QString& call : modeCalls)
            expectedCalls << call + (call == "stop" ? QString() : QString::number(marker));
        QCOMPARE(ctl.journal, expectedCalls);
        // Saved before the state acts, refused or not.
        if (operation != "stop") QCOMPARE(settings()->value(Keys::PP::TargetPos).toInt(), marker);
    }

    // After a failed stop no update reaches the mode until a stop has succeeded: it is refused
    // and reported (the parameters saved all the same), and the failed stop stays recorded.
    void anUpdateAfterAFailedStopIsRefused_data() {
        // One row fails the stop from Run and the other from Update, the two states in which a
        // stop is accepted.
        QTest::addColumn<bool>("updatedBefore");
        QTest::newRow("Run") << false;
        QTest::newRow("Update") << true;
    }

    void anUpdateAfterAFailedStopIsRefused() {
        QFETCH(bool, updatedBefore);
        RecordingControl ctl;
        QVERIFY(ctl.start({}));
        if (updatedBefore) QVERIFY(ctl.update({}));
        // Kept so the test can check that the refused update leaves the failed-stop state exactly
        // where it was.
        const ICtlState::State running = ctl.getState()->getState();
        ctl.result = false;
        QVERIFY(!ctl.stop());
        QVERIFY(ctl.stopFailed());

        ctl.result = true;
        ctl.journal.clear();
        QSignalSpy changes(&ctl, &IMotorCtl::motorCtlStateChanged);
        QSignalSpy errors(&ctl, &IManager::error);
        // Fetched before the update because the expected error text is formatted from this joint's
        // nodeId and devIndex.
        const Joint joint = ctl.motionJoint();
        // The mode would answer true, yet the update is refused before it reaches the mode. The
        // empty journal and the absence of a state signal below confirm this.
        QVERIFY(!ctl.update({{Keys::PP::TargetPos, 4242}}));
        QCOMPARE(settings()->value(Keys::PP::TargetPos).toInt(), 4242);
        QCOMPARE(ctl.journal, QStringList());
        QCOMPARE(ctl.getState()->getState(), running);
        QVERIFY(changes.isEmpty());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(
            errors.first().first().toString(),
            QStringLiteral("电机ID:%1 (设备%2)的上次停止失败,它可能仍在运动:请先停止,不能更新!")
                .arg(joint.nodeId)
                .arg(joint.devIndex));
        QVERIFY(ctl.stopFailed());

        // Only a stop that succeeds clears the stopFailed flag.
        QVERIFY(ctl.stop());
        QVERIFY(!ctl.stopFailed());
        // The next motion takes updates again.
        QVERIFY(ctl.start({}));
        QVERIFY(ctl.update({}));
        // The "stop" comes from the successful stop above. The start and update that follow show
        // that the next motion is no longer blocked.
        QCOMPARE(ctl.journal, (QStringList{"stop", "start", "update"}));
        QVERIFY(ctl.stop());
    }

    // create builds a state object by enum value. Value 3 is outside Run, Update and Stop, and
    // create returns null for it.
    void stateNames() {
        QCOMPARE(ICtlState::create(ICtlState::Run)->name(), QStringLiteral("运行状态"));
        QCOMPARE(ICtlState::create(ICtlState::Update)->name(), QStringLiteral("更新状态"));
        QCOMPARE(ICtlState::create(ICtlState::Stop)->name(), QStringLiteral("停止状态"));
        QVERIFY(!ICtlState::create(ICtlState::State(3)));
    }

    // Ids 0 through 10 map to the names in list order. The ids -1 and 11 have no mode, which an
    // empty name marks.
    void modesByIdAndName_data() {
        QTest::addColumn<int>("modeId");
        QTest::addColumn<QString>("name");  // empty: no mode
        const QStringList names{"轮廓位置模式",       "轮廓位置模式(往复)", "轮廓速度模式",
                                "轮廓速度模式(往复)", "轮廓力矩模式",       "插补位置模式",
                                "同步位置模式",       "同步速度模式",       "同步力矩模式",
                                "力位混合模式",       "力位混合模式(往复)"};
        for (int id = 0; id < names.size(); ++id)
            QTest::newRow(qPrintable(QString::number(id))) << id << names[id];
        QTest::newRow("-1") << -1 << "";
        QTest::newRow("11") << 11 << "";
    }

    void modesByIdAndName() {
        QFETCH(int, modeId);
        QFETCH(QString, name);
        ControlUnderTest ctl;
        // The mode built here belongs to the test and is separate from the mode setMode installs
        // in the control.
        const std::unique_ptr<ICtlMode> mode = ICtlMode::create(&ctl, modeId);
        QCOMPARE(bool(mode), !name.isEmpty());
        QCOMPARE(ctl.setMode(modeId), !name.isEmpty());
        // For an id no mode serves, setMode fails and the control keeps the profile position mode
        // it started with.
        if (!mode) {
            QCOMPARE(ctl.getMode()->getModeId(), int(ICtlMode::PP));
            return;
        }
        QCOMPARE(mode->getModeId(), modeId);
        QCOMPARE(mode->getControl(), &ctl);
        QCOMPARE(mode->name(), name);
        QCOMPARE(ctl.getMode()->getModeId(), modeId);
    }

    void setModeKeepsExchangesOrRefuses() {
        ControlUnderTest ctl;
        QSignalSpy changes(&ctl, &IMotorCtl::motorCtlStateChanged);
        ICtlMode* const first = ctl.getMode();
        // Asking for the id already in use keeps the very same mode object, not a new copy.
        QVERIFY(ctl.setMode(ICtlMode::PP));
        QCOMPARE(ctl.getMode(), first);
        QVERIFY(ctl.setMode(ICtlMode::MIT));
        QCOMPARE(ctl.getMode()->getModeId(), int(ICtlMode::MIT));

        // While a motion runs the mode stays, whatever id is asked for.
        QStringList journal;
        bool result = true;
        ctl.replaceMode(std::make_unique<RecordingMode>(&ctl, &journal, &result));
        ICtlMode* const running = ctl.getMode();
        QVERIFY(ctl.start({}));
        // While the motion runs, every id is refused alike: one with a mode (PP, MIT) and one with
        // none (42).
        for (const int id : {int(ICtlMode::PP), int(ICtlMode::MIT), 42}) {
            QVERIFY(!ctl.setMode(id));
            QCOMPARE(ctl.getMode(), running);
        }
        QVERIFY(ctl.update({}));
        QVERIFY(!ctl.setMode(ICtlMode::PP));
        QCOMPARE(ctl.getMode(), running);
        // Asking for the running mode's own id (PV) succeeds even in Update, because nothing would
        // be exchanged.
        QVERIFY(ctl.setMode(running->getModeId()));
        QCOMPARE(journal, (QStringList{"start", "update"}));
        // Only start and update emitted state signals; the setMode calls emitted none, whether
        // they succeeded or were refused.
        QCOMPARE(ctlStatesOf(changes), (StateList{ICtlState::Run, ICtlState::Update}));

        QVERIFY(ctl.stop());
        // Once stopped, the mode may be exchanged again.
        QVERIFY(ctl.setMode(ICtlMode::PP));
        QCOMPARE(ctl.getMode()->getModeId(), int(ICtlMode::PP));
    }

    void uninitStopsARunningMotion() {
        RecordingControl ctl;
        QVERIFY(ctl.start({}));
        QSignalSpy changes(&ctl, &IMotorCtl::motorCtlStateChanged);
        // uninit calls the mode's stop while running, then moves to Stop with a single signal.
        ctl.uninit();
        QCOMPARE(ctl.journal, (QStringList{"start", "stop"}));
        QCOMPARE(ctl.getState()->getState(), ICtlState::Stop);
        QCOMPARE(ctlStatesOf(changes), StateList{ICtlState::Stop});
        // In Stop there is nothing to stop.
        ctl.uninit();
        // The second uninit finds Stop and does not call the mode, so the journal still holds only
        // start and stop.
        QCOMPARE(ctl.journal.size(), 2);
    }

    // A control word that did not arrive is no stop: reported as the mode's failure.
    void defaultStopWithoutAnAdapterFails() {
        ControlUnderTest ctl;
        QSignalSpy infos(&ctl, &IManager::info);
        QSignalSpy errors(&ctl, &IManager::error);
        // ModeForPP is built directly on a control with no adapter open, so its default stop has
        // nowhere to send the control word.
        ModeForPP mode(&ctl);
        QVERIFY(!mode.stop());
        QVERIFY(infos.isEmpty());
        QCOMPARE(errors.size(), 1);
        // The failure arrives as exactly one error with this text and no info message.
        QCOMPARE(errors.first().first().toString(), QStringLiteral("执行失败"));
    }
};

VK_QTEST_MAIN(MotorCtlTest)
#include "motorctl_test.moc"

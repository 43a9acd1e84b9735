// The manager framework: one instance per type however many threads ask first, the ten managers
// created as children in their order and brought up against a simulated joint, the start-up
// stopping at the first failing init, the shut-down order also after a failed start, and every
// manager's error shown once as a warning titled "提示" on the GUI thread, wherever it was raised
// (also from inside an init).
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <future>
#include <thread>

#include "coretestsetup.h"
#include "idbmanager.h"
#include "imitprotocolmgr.h"
#include "imotorctl.h"
#include "imotordebug.h"
#include "imotormgr.h"
#include "ipdomanager.h"
#include "isdomanager.h"
#include "isettings.h"
#include "ishowitemmanager.h"
#include "modalerrorpresenter.h"
#include "qttestbench.h"

namespace {

std::atomic<int> constructions{0};

class Counted : public QObject, public Singleton<Counted> {
public:
    explicit Counted(QObject* parent) : QObject(parent) {
        // Long enough for the second thread to arrive while the first one constructs.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        constructions.fetch_add(1);
    }
};

// A manager whose init and uninit go into a shared journal; its init fails when asked to, and
// runs duringInit first.
class JournalManager : public IManager {
public:
    JournalManager(const QString& name, QStringList* journal, bool succeeds = true)
        : name_(name), journal_(journal), succeeds_(succeeds) {}

    std::function<void(JournalManager*)> duringInit;

    bool init() override {
        *journal_ << "init " + name_;
        if (duringInit) duringInit(this);
        return succeeds_;
    }
    void uninit() override { *journal_ << "uninit " + name_; }

private:
    const QString name_;
    QStringList* const journal_;
    const bool succeeds_;
};

// A ControlManager of its own (not the program's) that runs the start-up and shut-down sequences
// on the managers it is given.
class SequenceUnderTest : public ControlManager {
public:
    using ControlManager::startManagers;
    using ControlManager::stopManagers;
};

}  // namespace

class ControlManagerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    void getInstanceConstructsOnceForTwoThreads() {
        std::promise<void> go;
        std::shared_future<void> started = go.get_future().share();
        auto first = std::async(std::launch::async, [started] {
            started.wait();
            return &Counted::getInstance();
        });
        auto second = std::async(std::launch::async, [started] {
            started.wait();
            return &Counted::getInstance();
        });
        go.set_value();
        Counted* a = first.get();
        QCOMPARE(second.get(), a);
        QCOMPARE(constructions.load(), 1);
        QVERIFY(!a->parent());
    }

    void initCreatesTheManagersAsChildrenInOrder() {
        ControlManager& control = ControlManager::getInstance();
        const QList<IManager*> expected{control.getSettings(),        control.getDBManager(),
                                        control.getDevManager(),      control.getSDOManager(),
                                        control.getPDOManager(),      control.getMotorMgr(),
                                        control.getMotorCtl(),        control.getMotorDebug(),
                                        control.getShowItemManager(), control.getMitProtocolMgr()};
        QVERIFY(!expected.contains(nullptr));
        QCOMPARE(control.startOrder(), expected);
        QList<QObject*> children;
        for (IManager* manager : expected) children << manager;
        QCOMPARE(control.children(), children);
        // What uses the adapter stops before the adapter goes: motions, then the scanner's
        // thread; the device manager last.
        QCOMPARE(control.shutdownOrder(),
                 (QList<IManager*>{control.getMotorCtl(), control.getMotorMgr(),
                                   control.getShowItemManager(), control.getDBManager(),
                                   control.getSDOManager(), control.getPDOManager(),
                                   control.getDevManager()}));
        // The motion control first (its streams use the MIT protocol manager), then the reverse
        // of the creation: no destructor reaches a manager that has gone.
        QCOMPARE(control.destructionOrder(),
                 (QList<IManager*>{control.getMotorCtl(), control.getMitProtocolMgr(),
                                   control.getShowItemManager(), control.getMotorDebug(),
                                   control.getMotorMgr(), control.getPDOManager(),
                                   control.getSDOManager(), control.getDevManager(),
                                   control.getDBManager(), control.getSettings()}));
        QCOMPARE(control.getMotorCtl()->getMotorMgr(), control.getMotorMgr());
        QCOMPARE(control.getDevManager()->getDeviceState()->getState(), IDeviceState::Close);
        QCOMPARE(control.getPDOManager()->getWorkingMode()->getMode(), IWorkingMode::Master);
        QCOMPARE(control.getMitProtocolMgr()->getProtocol()->getType(), 0);

        QVERIFY(!control.init());  // once only: the pointers stay
        QCOMPARE(control.children(), children);
    }

    void theManagersBringAJointToConnected() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        ControlManager& control = ControlManager::getInstance();
        QVERIFY(control.getDevManager()->open(canableAt1000()));
        control.getMotorMgr()->startScanning();
        QTRY_COMPARE_WITH_TIMEOUT(control.getDevManager()->getDeviceState()->getState(),
                                  IDeviceState::Connected, 30000);
        QCOMPARE(control.getMotorMgr()->getCurrentId(), 3);
        QCOMPARE(control.getPDOManager()->getPDOMappings().keys(), (QList<int>{0, 1, 2, 3}));
        QVERIFY(control.getMitProtocolMgr()->setProtocol(1));
        QCOMPARE(control.getPDOManager()->getWorkingMode()->getMode(), IWorkingMode::Mit);
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void startUpStopsAtTheFirstFailingInit() {
        QtTestBench bench({"--no-joints"});
        QStringList journal;
        JournalManager first("first", &journal);
        JournalManager failing("failing", &journal, false);
        JournalManager never("never", &journal);
        const QList<IManager*> managers{&first, &failing, &never};
        SequenceUnderTest sequence;

        QVERIFY(!sequence.startManagers(managers));
        QCOMPARE(journal, (QStringList{"init first", "init failing"}));
        // Connected up to the failing one, not beyond.
        for (JournalManager* manager : {&first, &failing, &never})
            emit manager->error("from " + manager->objectName());
        QCOMPARE(bench.presenter().texts().size(), 2);

        // The shut-down runs whole, in its order, after the failed start too.
        journal.clear();
        SequenceUnderTest::stopManagers({&never, nullptr, &first, &failing});
        QCOMPARE(journal, (QStringList{"uninit never", "uninit first", "uninit failing"}));
    }

    void anErrorFromInsideInitIsShown() {
        QtTestBench bench({"--no-joints"});
        QStringList journal;
        JournalManager reporting("reporting", &journal);
        reporting.duringInit = [](JournalManager* self) {
            emit self->error("在初始化中");
            std::thread([self] { emit self->error("从工作线程"); }).join();
        };
        SequenceUnderTest sequence;
        QVERIFY(sequence.startManagers({&reporting}));
        QTRY_COMPARE(bench.presenter().texts(), (QStringList{"在初始化中", "从工作线程"}));
        for (const RecordingPresenter::Presented& shown : bench.presenter().presented())
            QVERIFY(shown.onGuiThread);
    }

    void errorIsShownOnTheGuiThread_data() {
        QTest::addColumn<bool>("fromWorker");
        QTest::newRow("raised on the GUI thread") << false;
        QTest::newRow("raised on a worker thread") << true;
    }

    void errorIsShownOnTheGuiThread() {
        QFETCH(bool, fromWorker);
        QtTestBench bench({"--no-joints"});
        ISDOManager* manager = ControlManager::getInstance().getSDOManager();
        const QStringList texts{"第一", "第二", "第三"};
        const auto raise = [&] {
            for (const QString& text : texts) emit manager->error(text);
        };
        if (fromWorker)
            std::thread(raise).join();
        else
            raise();
        QTRY_COMPARE(bench.presenter().texts(), texts);
        for (const RecordingPresenter::Presented& shown : bench.presenter().presented()) {
            QCOMPARE(shown.title, QString("提示"));
            QVERIFY(shown.onGuiThread);
        }
    }

    // An error a worker raised before a bench was made (as a motion stopped at the end of the
    // test before) is not that bench's to record.
    void anErrorQueuedBeforeABenchIsNotItsOwn() {
        ISDOManager* manager = ControlManager::getInstance().getSDOManager();
        {
            QtTestBench before({"--no-joints"});
            std::thread([manager] { emit manager->error("之前"); }).join();
        }
        QtTestBench bench({"--no-joints"});
        QCoreApplication::processEvents();
        QCOMPARE(bench.presenter().texts(), QStringList());
    }

    void programPresenterShowsAWarningWithOneYesButton() {
        QtTestBench bench({"--no-joints"});
        ModalErrorPresenter boxes;
        IErrorPresenter::install(&boxes);
        ControlManager::getInstance().handleError("CAN口打开失败!");
        IErrorPresenter::install(&bench.presenter());
        QCOMPARE(bench.modal().events().size(), 1);
        const ScriptedModal::Event box = bench.modal().events().first();
        QCOMPARE(box.type, ScriptedModal::Event::Type::Message);
        QCOMPARE(box.kind, IModal::Kind::Warning);
        QVERIFY(!box.parent);
        QCOMPARE(box.title, QString("提示"));
        QCOMPARE(box.text, QString("CAN口打开失败!"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        QVERIFY(bench.presenter().presented().isEmpty());
    }
};

VK_QTEST_MAIN(ControlManagerTest)
#include "controlmanager_test.moc"

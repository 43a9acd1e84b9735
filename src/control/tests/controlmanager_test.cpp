// The manager framework: one instance per type however many threads ask first, the managers
// created as children in their order, and every manager's error shown once as a warning titled
// "提示" on the GUI thread, wherever it was raised.
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <future>
#include <thread>

#include "coretestsetup.h"
#include "imotorctl.h"
#include "imotormgr.h"
#include "ipdomanager.h"
#include "isdomanager.h"
#include "isettings.h"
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
        const QList<QObject*> expected{control.getSettings(),   control.getDevManager(),
                                       control.getSDOManager(), control.getPDOManager(),
                                       control.getMotorMgr(),   control.getMotorCtl()};
        QVERIFY(!expected.contains(nullptr));
        QCOMPARE(control.children(), expected);
        QCOMPARE(control.getMotorCtl()->getMotorMgr(), control.getMotorMgr());
        QCOMPARE(control.getDevManager()->getDeviceState()->getState(), IDeviceState::Close);

        QVERIFY(!control.init());  // once only: the pointers stay
        QCOMPARE(control.children(), expected);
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

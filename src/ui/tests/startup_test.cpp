// The start-up steps: the translation installed only when its file is there, the style sheet
// applied only when it opens (and only up to a zero byte), a failing start of the services
// reported in its box with -1 and no window, and otherwise the connection dialog followed by the
// maximised main window - also all the way to a joint found on a simulated bus; and the images
// the windows name are in the resources.
#include "startup.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>

#include "connectdialog.h"
#include "mainwindow.h"
#include "modelformotorinfo.h"
#include "windowtestsupport.h"

namespace {

using Event = ScriptedModal::Event;

// Clicks the connection dialog's confirm button when the dialog is run.
ScriptedModal::DialogScript confirmConnection() {
    // Returns the dialog's result as the click on btnSubmit left it, so whatever that button's
    // handler set is what the run of the dialog reports to openWindows.
    return [](QDialog& dialog) {
        click(dialog, "btnSubmit");
        return dialog.result();
    };
}

}  // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    // The parameters directory is a member, so it lives as long as the test object and stays in
    // place for the whole run of the core set up here.
    void initTestCase() { initCoreWithParamsIn(paramsDir); }
    // Closing the device after each test lets the next one start with nothing open.
    void cleanup() { devManager()->close(); }

    void translationOnlyWhenItsFileIsThere() {
        QTemporaryDir programDir;
        QTranslator translator;
        // A fresh directory has no translation file: the install reports false and the dialog
        // keeps its untranslated title.
        QVERIFY(!startup::installTranslation(*qApp, translator, programDir.path()));
        QCOMPARE(ConnectDialog().windowTitle(), QString("联机设置"));

        QVERIFY(QDir(programDir.path()).mkpath("translations"));
        // Appended to the path as it stands, with no separator added, so the constant carries its
        // own separator and lies in the directory made above.
        QVERIFY(QFile::copy(TEST_TRANSLATION, programDir.path() + startup::kTranslationFile));
        QVERIFY(startup::installTranslation(*qApp, translator, programDir.path()));
        QCOMPARE(ConnectDialog().windowTitle(), QString("Connection (translated)"));
        // Removed again so that later tests, which compare the untranslated texts, do not see the
        // translation.
        QCoreApplication::removeTranslator(&translator);
    }

    void styleSheetOnlyWhenItOpens() {
        // Cleared first so that the empty check after the failed apply proves that nothing was
        // set.
        qApp->setStyleSheet(QString());
        QFile missing(":/qdarkstyle/none.qss");
        QVERIFY(!startup::applyStyleSheet(*qApp, missing));
        QVERIFY(qApp->styleSheet().isEmpty());

        QFile ours(startup::kStyleSheet);
        QVERIFY(startup::applyStyleSheet(*qApp, ours));
        QVERIFY(qApp->styleSheet().contains("QComboBox::down-arrow"));

        // The text ends at a zero byte.
        QTemporaryDir dir;
        QFile cut(dir.filePath("cut.qss"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // The length is passed explicitly because a QByteArray built from the literal alone would
        // stop at the zero byte: 18 characters, the zero, then 19 more make 38.
        cut.write(QByteArray("QLabel{color:red;}\0QLabel{color:blue;}", 38));
        cut.close();
        QVERIFY(startup::applyStyleSheet(*qApp, cut));
        QCOMPARE(qApp->styleSheet(), QString("QLabel{color:red;}"));
        // Reset so that windows made by later tests are not styled by this sheet.
        qApp->setStyleSheet(QString());
    }

    void resourcesHoldTheImagesTheWindowsName() {
        for (const char* path :
             {":/menu.ico", ":/logo.png", ":/bo.png", ":/para.png", ":/download.png",
              ":/qdarkstyle/arrow_down.png", ":/qdarkstyle/arrow_up.png", ":/down_arrow.png"})
            QVERIFY2(!QImage(QString::fromLatin1(path)).isNull(), path);
    }

    void failingServicesShowTheirBoxAndNoWindow() {
        QtTestBench bench({"--no-joints"});
        std::unique_ptr<ConnectDialog> dialog;
        std::unique_ptr<MainWindow> window;
        // The services' start is stubbed to fail: -1 comes back, neither pointer is filled, and
        // the only modal event is the warning box with no parent.
        QCOMPARE(startup::openWindows([] { return false; }, dialog, window), -1);

        QVERIFY(!dialog && !window);
        const QList<Event> events = bench.modal().events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].type, Event::Type::Message);
        QCOMPARE(events[0].kind, IModal::Kind::Warning);
        QCOMPARE(events[0].parent, nullptr);
        QCOMPARE(events[0].title, QString("提示"));
        QCOMPARE(events[0].text, QString("初始化失败!请重新启动应用程序!"));
        QCOMPARE(events[0].buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
    }

    void cancelledDialogStillOpensTheWindow() {
        QtTestBench bench({"--no-joints"});
        std::unique_ptr<ConnectDialog> dialog;
        std::unique_ptr<MainWindow> window;
        // The services start, but no answer is scripted for the dialog; openWindows still returns
        // 0 and shows the window with nothing connected, so Connect is enabled and Close is not.
        QCOMPARE(startup::openWindows([] { return true; }, dialog, window), 0);

        const QList<Event> dialogs = bench.modal().events(Event::Type::Dialog);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].className, QString("ConnectDialog"));
        QVERIFY(dialog);
        QVERIFY(window && window->isVisible());
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        QVERIFY(window->findChild<QToolButton*>("btnConnect")->isEnabled());
        QVERIFY(!window->findChild<QToolButton*>("btnClose")->isEnabled());
    }

    void connectingFindsAndShowsTheJoint() {
        QtTestBench bench(jointArgs());
        // Closes the device when the test ends, also when a comparison below fails.
        CloseDeviceAtEnd closeAtEnd;
        bench.modal().answerDialog(confirmConnection());
        std::unique_ptr<ConnectDialog> dialog;
        std::unique_ptr<MainWindow> window;
        QCOMPARE(startup::openWindows([] { return true; }, dialog, window), 0);

        // Polls for up to 20 s while events are processed, as the connection to the simulated
        // joint completes asynchronously.
        QTRY_COMPARE_WITH_TIMEOUT(devManager()->getDeviceState()->getState(),
                                  IDeviceState::Connected, 20000);
        auto* id = window->findChild<QComboBox*>("cbxID");
        QCOMPARE(id->currentText(), QString("电机ID:3"));
        const auto* info = window->findChild<ModelForMotorInfo*>();
        // The motor information table fills after the connection, so it is polled as well.
        QTRY_COMPARE(info->item(ModelForMotorInfo::NodeId, 1)->text(), QString("3"));
    }

private:
    QTemporaryDir paramsDir;
};

VK_QTEST_MAIN(StartUpTest)
#include "startup_test.moc"

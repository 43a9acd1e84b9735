// The main window: its title from the build date, its pages and their buttons (the "selected"
// property and the colours it gives), the administrator page behind the password dialog (a
// cancel keeps the page; once accepted, never asked again in the run, whatever the window),
// the hidden two-motor button, the zero-point button's reports, and the bars and the right-hand
// column in their places with the status colours of the window's style sheets.
#include "mainwindow.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>

#include "adminwidget.h"
#include "allparaswidget.h"
#include "basicparaswidget.h"
#include "customparaswidget.h"
#include "debugwidget.h"
#include "menubar.h"
#include "plotwidget.h"
#include "rightwidget.h"
#include "statusbar.h"
#include "windowtestsupport.h"

namespace {

using Event = ScriptedModal::Event;

// Object names of the page buttons in page order; a button's index here is the stack page it
// shows, which pageButtonsShowTheirPages relies on when it compares the current index with its
// loop counter.
const char* const kPageButtons[] = {"btnPlot",        "btnParas", "btnLoad",
                                    "btnCustomParas", "btnDebug", "btnAdmin"};

// Looks the tool button up by object name through the shared child helper.
QToolButton* button(MainWindow& window, const char* name) {
    return child<QToolButton>(window, name);
}

// Returns null if the window has no child of that name.
QStackedWidget* pages(MainWindow& window) {
    return window.findChild<QStackedWidget*>("stackedWidget");
}

// The buttons marked "selected", by object name.
QStringList selected(MainWindow& window) {
    QStringList names;
    // Checks all six page buttons in array order, so the result comes out in page order and a
    // one-element expected list proves that exactly one button is marked.
    for (const char* name : kPageButtons) {
        if (button(window, name)->property("selected").toBool()) names << name;
    }
    return names;
}

// The script ignores the dialog and returns the given result, so the scripted modal layer ends the
// next dialog as if it had been accepted or cancelled.
ScriptedModal::DialogScript answer(int result) {
    return [result](QDialog&) { return result; };
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once for all cases; the parameter files go to a temporary directory that lives as long
    // as the test object.
    void initTestCase() { initCoreWithParamsIn(paramsDir); }
    // Closes the device after every case so that a connection opened in one case never carries
    // into the next.
    void cleanup() { devManager()->close(); }

    // Each row pairs a date in the compiler's date format with the expected title, whose suffix is
    // the two-digit year, month number and day: "Nov  6 2025" gives 25, 11 and 06, so V251106, and
    // the double space still counts as three parts.
    void titleFromTheBuildDate_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("title");
        QTest::newRow("one-digit day") << "Nov  6 2025"
                                       << "VarkonCanOpenTool(RJ)_V251106";
        QTest::newRow("normal") << "Jan 31 1999"
                                << "VarkonCanOpenTool(RJ)_V990131";
        // Month names match exactly, so an unknown or lower-case month gives 00 while year and day
        // are kept; a day that is not a number gives 00, and anything other than three parts gives
        // all zeros.
        QTest::newRow("bad month") << "Foo 12 2024"
                                   << "VarkonCanOpenTool(RJ)_V240012";
        QTest::newRow("month case") << "nov 12 2024"
                                    << "VarkonCanOpenTool(RJ)_V240012";
        QTest::newRow("day not a number") << "Dec xx 2030"
                                          << "VarkonCanOpenTool(RJ)_V301200";
        QTest::newRow("two parts") << "Nov 2025"
                                   << "VarkonCanOpenTool(RJ)_V000000";
        QTest::newRow("four parts") << "Nov 6 2025 x"
                                    << "VarkonCanOpenTool(RJ)_V000000";
        QTest::newRow("empty") << ""
                               << "VarkonCanOpenTool(RJ)_V000000";
    }
    void titleFromTheBuildDate() {
        QFETCH(QString, date);
        QFETCH(QString, title);
        // Calls the free function with each row's date, without building a window.
        QCOMPARE(buildWindowTitle(date), title);
    }

    void windowHoldsItsPagesAndBars() {
        QtTestBench bench({"--no-joints"});
        MainWindow window;
        window.show();
        // The call without a date must give the title the window actually uses.
        QCOMPARE(window.windowTitle(), buildWindowTitle());
        QVERIFY(window.windowTitle().startsWith("VarkonCanOpenTool(RJ)_V"));

        // dynamic_cast returns null for a widget of another type, so each check pins the type that
        // belongs at that page index.
        QStackedWidget* stack = pages(window);
        QCOMPARE(stack->count(), int(MainWindow::PageCount));
        QVERIFY(dynamic_cast<PlotWidget*>(stack->widget(0)));
        QVERIFY(dynamic_cast<BasicParasWidget*>(stack->widget(1)));
        QVERIFY(dynamic_cast<AllParasWidget*>(stack->widget(2)));
        QVERIFY(dynamic_cast<CustomParasWidget*>(stack->widget(3)));
        QVERIFY(dynamic_cast<DebugWidget*>(stack->widget(4)));
        QVERIFY(dynamic_cast<AdminWidget*>(stack->widget(5)));
        // A new window starts on the plot page with only its button marked.
        QCOMPARE(stack->currentIndex(), 0);
        QCOMPARE(selected(window), QStringList{"btnPlot"});

        // Each bar has to sit inside the container named for it, not merely anywhere in the
        // window.
        QVERIFY(window.findChild<QWidget*>("menuWidget")->findChild<MenuBar*>());
        QVERIFY(window.findChild<QWidget*>("infoWidget")->findChild<RightWidget*>());
        QVERIFY(window.findChild<QWidget*>("statusBarWidget")->findChild<StatusBar*>());
        auto* splitter = window.findChild<QSplitter*>("splitter");
        // Qt keeps a stretch factor in 8 bits: 999 is its largest.
        QCOMPARE(splitter->widget(0)->sizePolicy().horizontalStretch(), 255);
        // The second splitter widget has no stretch, so the first one takes the extra width.
        QCOMPARE(splitter->widget(1)->sizePolicy().horizontalStretch(), 0);

        // The two-motor button is never offered.
        QToolButton* twoMotors = button(window, "btnTwoMotorCtl");
        // Hidden and outside the button group, so it takes no part in the exclusive page
        // selection.
        QVERIFY(!twoMotors->isVisible());
        QVERIFY(!window.findChild<QButtonGroup*>()->buttons().contains(twoMotors));
    }

    void pageButtonsShowTheirPages() {
        QtTestBench bench({"--no-joints"});
        MainWindow window;
        window.show();
        // Stops before Admin so that the password dialog stays out of this test; the page index is
        // also the index into kPageButtons.
        for (int page = 0; page < MainWindow::Admin; ++page) {
            QTest::mouseClick(button(window, kPageButtons[page]), Qt::LeftButton);
            QCOMPARE(pages(window)->currentIndex(), page);
            QCOMPARE(selected(window), QStringList{kPageButtons[page]});
            QCOMPARE(textColour(button(window, kPageButtons[page])), QColor(255, 255, 255));
            // The next button wraps from Debug (4) back to Plot (0) through % Admin, and it must
            // keep the unselected colour.
            const char* other = kPageButtons[(page + 1) % MainWindow::Admin];
            QCOMPARE(textColour(button(window, other)), QColor(96, 205, 255));
        }
        // The page already shown: the same again.
        QTest::mouseClick(button(window, "btnDebug"), Qt::LeftButton);
        // Clicking the button of the page already shown leaves both the page and the mark as they
        // were.
        QCOMPARE(pages(window)->currentIndex(), int(MainWindow::Debug));
        QCOMPARE(selected(window), QStringList{"btnDebug"});
        // None of the clicks raised a dialog, a message or a progress display.
        QVERIFY(bench.modal().events().isEmpty());
    }

    // The flag lives for the run: the cases follow one another in this one test.
    void administratorPageAsksOncePerRun() {
        // One bench serves both windows, so its modal event log counts the dialogs over the whole
        // test.
        QtTestBench bench({"--no-joints"});
        {
            MainWindow window;
            window.show();
            // Moves to the load page first so that the cancelled attempt has a page other than the
            // first to stay on.
            QTest::mouseClick(button(window, "btnLoad"), Qt::LeftButton);

            // The script is set before the click because the dialog runs during the click.
            bench.modal().answerDialog(answer(QDialog::Rejected));
            QTest::mouseClick(button(window, "btnAdmin"), Qt::LeftButton);
            QList<Event> dialogs = bench.modal().events(Event::Type::Dialog);
            QCOMPARE(dialogs.size(), 1);
            QCOMPARE(dialogs[0].className, QString("AdminVertifyDialog"));
            QCOMPARE(dialogs[0].parent, nullptr);
            // After a cancel, the load page and its mark stay as they were.
            QCOMPARE(pages(window)->currentIndex(), int(MainWindow::AllParas));
            QCOMPARE(selected(window), QStringList{"btnLoad"});

            bench.modal().answerDialog(answer(QDialog::Accepted));
            QTest::mouseClick(button(window, "btnAdmin"), Qt::LeftButton);
            // Accepting raises a second dialog event and then shows the admin page.
            QCOMPARE(bench.modal().events(Event::Type::Dialog).size(), 2);
            QCOMPARE(pages(window)->currentIndex(), int(MainWindow::Admin));
            QCOMPARE(selected(window), QStringList{"btnAdmin"});

            QTest::mouseClick(button(window, "btnPlot"), Qt::LeftButton);
            // Leaving the admin page and coming back asks nothing more, and the count stays at 2.
            QTest::mouseClick(button(window, "btnAdmin"), Qt::LeftButton);
            QCOMPARE(pages(window)->currentIndex(), int(MainWindow::Admin));
            QCOMPARE(bench.modal().events(Event::Type::Dialog).size(), 2);
        }
        // Not tied to the window: another one goes straight in.
        MainWindow another;
        // The first window was destroyed at the end of the block, yet this one goes straight to
        // the admin page with no new dialog, so the acceptance is not stored in the window.
        another.show();
        QTest::mouseClick(button(another, "btnAdmin"), Qt::LeftButton);
        QCOMPARE(pages(another)->currentIndex(), int(MainWindow::Admin));
        QCOMPARE(bench.modal().events(Event::Type::Dialog).size(), 2);
    }

    void zeroPointWithoutAJointFails() {
        QtTestBench bench({"--no-joints"});
        MainWindow window;
        // The window is never shown here; with no joints the write fails and exactly one warning
        // is reported.
        click(window, "btnSetOriginalPoint");
        const QList<Event> events = bench.modal().events(Event::Type::Message);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, IModal::Kind::Warning);
        // The warning is parented to the window and offers only Yes.
        QCOMPARE(events[0].parent, &window);
        QCOMPARE(events[0].title, QString("提示"));
        QCOMPARE(events[0].text, QString("写入失败!"));
        QCOMPARE(events[0].buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
    }

    void zeroPointOfAConnectedJoint_data() {
        // outsideRange picks the shaft position set on the simulated joint, and text is the
        // message expected for it.
        QTest::addColumn<bool>("outsideRange");
        QTest::addColumn<QString>("text");
        QTest::newRow("in range") << false << "写入成功!";
        QTest::newRow("wrapped") << true
                                 << "写入成功!(分辨率超过编码器范围，电机重新上电后变为零点)";
    }
    void zeroPointOfAConnectedJoint() {
        QFETCH(bool, outsideRange);
        QFETCH(QString, text);
        ConnectedJoint joint;
        QVERIFY(joint.connected);
        // Reads sub-index 2 of object 0x6091 on node 3 of the simulated joint as the bound for the
        // shaft position.
        const quint32 range = jointValue(joint.bench, 3, 0x6091, 2);
        // In range uses 100; wrapped uses three quarters of the bound, so a bound of 4000 gives
        // 3000, and qint64 keeps the multiply by 3 from overflowing a 32-bit value.
        const qint64 shaft = outsideRange ? qint64(range) * 3 / 4 : 100;
        // The shaft is placed before the window is built.
        joint.bench.sim().control("joint bus=0 node=3 shaft " + std::to_string(shaft));
        MainWindow window;
        window.show();

        click(window, "btnSetOriginalPoint");
        const QList<Event> events = joint.bench.modal().events(Event::Type::Message);
        QCOMPARE(events.size(), 1);
        // Success in either row is reported as information, parented to the window, with the row's
        // text.
        QCOMPARE(events[0].kind, IModal::Kind::Information);
        QCOMPARE(events[0].parent, &window);
        QCOMPARE(events[0].text, text);

        // The window's status colours: green while Connected, red otherwise.
        QLabel* state = deviceStateLabel(window);
        // QCOMPARE does not wait, so the label's colour must change at the same moment as the
        // device state when the device is closed.
        QCOMPARE(textColour(state), QColor(0, 255, 0));
        devManager()->close();
        QCOMPARE(textColour(state), QColor(255, 0, 0));
    }

private:
    // Removed together with its files when the test object is destroyed.
    QTemporaryDir paramsDir;
};

// Supplies main, which runs the slots above as test cases.
VK_QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"

// The scripted answerer: records what the code asked, answers from the script in order, and
// answers safely when unscripted (a box closes with Yes or Ok, dialogs are cancelled).
#include <QDialog>
#include <QMenu>
#include <QPushButton>

#include "qttestbench.h"

class ScriptedModalTest : public QObject {
    Q_OBJECT

private slots:
    void unscriptedAnswers_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("expected");
        QTest::newRow("yes") << int(QMessageBox::Yes) << int(QMessageBox::Yes);
        // Yes is tried first, so Yes and No together give Yes.
        QTest::newRow("yes-no") << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes);
        QTest::newRow("ok") << int(QMessageBox::Ok) << int(QMessageBox::Ok);
        // Cancel alone has neither Yes nor Ok, so the lowest-bit search returns Cancel; no buttons
        // at all give NoButton.
        QTest::newRow("cancel-only") << int(QMessageBox::Cancel) << int(QMessageBox::Cancel);
        QTest::newRow("none") << int(QMessageBox::NoButton) << int(QMessageBox::NoButton);
    }
    void unscriptedAnswers() {
        QFETCH(int, buttons);
        QFETCH(int, expected);
        // A new bench clears the script and the events, so each data row starts with nothing
        // queued.
        QtTestBench bench({"--no-joints"});
        // Goes through the installed seam, as the code under test does.
        IModal& modal = IModal::instance();
        QCOMPARE(int(modal.message(IModal::Kind::Warning, nullptr, "t", "x",
                                   QMessageBox::StandardButtons(buttons))),
                 expected);
        QDialog dialog;
        QCOMPARE(modal.exec(dialog), int(QDialog::Rejected));
        QVERIFY(modal.openFileName(nullptr, "c", ".", "*.ini").isEmpty());
        QMenu menu;
        QCOMPARE(modal.exec(menu, QPoint()), static_cast<QAction*>(nullptr));
    }

    void scriptedAnswersAreTakenInOrderAndRecorded() {
        QtTestBench bench({"--no-joints"});
        // Only one button is scripted, so the second message below falls back to Yes.
        bench.modal().answer(QMessageBox::No);
        // Open and save dialogs share the file answers; this one serves the saveFileName call.
        bench.modal().answerFile("/tmp/a.ini");
        bench.modal().answerDialog([](QDialog& d) {
            // The ok button is connected to accept below, so clicking it sets the result to
            // Accepted, and the script returns that result.
            d.findChild<QPushButton*>("ok")->click();
            return d.result();
        });
        IModal& modal = IModal::instance();
        QCOMPARE(modal.message(IModal::Kind::Question, nullptr, "提示", "是否全部发送?",
                               QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::No);
        QCOMPARE(modal.message(IModal::Kind::Question, nullptr, "提示", "again",
                               QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::Yes);
        QCOMPARE(modal.saveFileName(nullptr, "导出", "./", "*.ini"), QString("/tmp/a.ini"));
        QDialog dialog;
        auto* ok = new QPushButton(&dialog);
        ok->setObjectName("ok");
        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QCOMPARE(modal.exec(dialog), int(QDialog::Accepted));

        const auto& events = bench.modal().events();
        // The four events are two messages, one save dialog and one dialog; events[1] holds the
        // unscripted Yes.
        QCOMPARE(events.size(), 4);
        QCOMPARE(events[0].text, QString("是否全部发送?"));
        QCOMPARE(events[0].answer, QMessageBox::No);
        QCOMPARE(events[2].type, ScriptedModal::Event::Type::SaveFile);
        QCOMPARE(events[2].title, QString("导出"));
        QCOMPARE(events[3].className, QString("QDialog"));
    }

    void progressRecordsValuesAndCancelsWhereScripted() {
        QtTestBench bench({"--no-joints"});
        bench.modal().cancelProgressAt(10);
        ProgressSpec spec;
        spec.windowTitle = "scan";
        spec.maximum = 127;
        auto progress = IModal::instance().progress(spec);
        int value = 0;
        while (!progress->wasCanceled() && value < 127) progress->setValue(++value);
        QCOMPARE(value, 10);
        const auto shown = bench.modal().events(ScriptedModal::Event::Type::Progress);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].values.size(), 10);
        QCOMPARE(shown[0].progress.maximum, 127);
        // The display is still alive here; only its destruction by reset() marks the event closed.
        QVERIFY(!shown[0].closed);
        progress.reset();
        QVERIFY(bench.modal().events(ScriptedModal::Event::Type::Progress)[0].closed);
    }

    void benchCarriesTheJointsAsked() {
        QtTestBench bench({"--joints", "0:4"});
        QCOMPARE(int(bench.sim().joint(4).nodeId()), 4);
    }
};

// Creates the application with the seams installed and runs this class. The moc include below is
// needed because a Q_OBJECT class is declared in this .cpp.
VK_QTEST_MAIN(ScriptedModalTest)
#include "scriptedmodal_test.moc"

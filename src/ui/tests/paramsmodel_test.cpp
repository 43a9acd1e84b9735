// The parameter model against a simulated joint: the link check, reading every row (or "--"),
// cancelling a read, writing the changed rows after the user's confirmation with the report and
// the failure list, the read-back, the store and restore signatures, and the values that are
// never sent (a value that does not fit, text that is no number, "--").
#include <QTest>
#include <optional>

#include "isettings.h"
#include "optiontexts.h"
#include "sharedtables.h"
#include "uitestsupport.h"

namespace {

using Event = ScriptedModal::Event;

// Builds the DictIndex key that para() takes, so a row can be looked up by its object's index and
// subindex.
DictIndex key(quint32 index, quint32 subIndex) { return DictIndex{index, subIndex}; }

// The settings come from the ControlManager singleton, so a value written here outlives the test
// function that wrote it; deviceChangesReadOnlyWhenAsked therefore sets IsReadDict back to false
// at its end.
ISettings* settings() { return ControlManager::getInstance().getSettings(); }

// Goes through setData on the new-value column, as an edit in the view would, after rowOf finds
// the row that holds the key.
void setNewValue(ParamsModel& model, quint32 index, quint32 subIndex, const QVariant& value) {
    model.setData(model.index(rowOf(model, index, subIndex), ParamsModel::NewValueColumn), value);
}

QVariant currentCell(const ParamsModel& model, quint32 index, quint32 subIndex) {
    return cell(model, rowOf(model, index, subIndex), ParamsModel::CurrentColumn);
}

// Both the current and the new-value column of every row must equal value; the first row that
// differs gives false, and a model with no rows gives true.
bool everyRowShows(const ParamsModel& model, const QVariant& value) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (cell(model, row, ParamsModel::CurrentColumn) != value ||
            cell(model, row, ParamsModel::NewValueColumn) != value)
            return false;
    }
    return true;
}

// Builds the run 1, 2, …, last (oneTo(3) gives {1, 2, 3}), which is the sequence of values a
// progress display is expected to receive.
QList<int> oneTo(int last) {
    QList<int> values;
    for (int v = 1; v <= last; ++v) values << v;
    return values;
}

// QString::number with base 16 writes lower-case digits with no padding, so 0x605A with subindex 0
// gives "0x605a" and "0x0". The report in writesTheChangedRowsAfterConfirmation prints its keys
// the same way.
QString failureLine(quint32 index, quint32 subIndex) {
    return QStringLiteral("索引:0x%1 子索引:0x%2 写入失败;\n")
        .arg(QString::number(index, 16), QString::number(subIndex, 16));
}

}  // namespace

// Each slot builds its own bench or connected joint and its own model, so no simulated state
// carries from one slot to the next; only the settings and the singletons do.
class ParamsModelTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first slot; every later slot depends on the core it sets up.
    void initTestCase() { initCore(); }

    // First of all: "SDOParas/IsReadDict" is still missing from the settings.
    void deviceChangesReadOnlyWhenAsked_data() {
        // An invalid QVariant stands for a key that is never written. That row only works while no
        // earlier slot has stored IsReadDict, which is why this slot comes first.
        QTest::addColumn<QVariant>("isReadDict");  // invalid: leave the key missing
        QTest::addColumn<bool>("reads");
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("true") << QVariant(true) << true;
    }

    // A model built on a connected joint reads every row whatever the setting says. What is
    // checked here is only whether changing the device reads again.
    void deviceChangesReadOnlyWhenAsked() {
        QFETCH(QVariant, isReadDict);
        QFETCH(bool, reads);
        if (isReadDict.isValid()) {
            settings()->setValue(Keys::SDOParas::IsReadDict, isReadDict);
        } else {
            // Guards the "missing" row: if an earlier slot had already written the key, that row
            // would no longer test a missing setting.
            QVERIFY(!settings()->value(Keys::SDOParas::IsReadDict).isValid());
        }
        ConnectedJoint joint;
        QVERIFY(joint.connected);
        ModelInDir m;
        QVERIFY(!everyRowShows(*m.model, ParamsModel::kNoValue));  // read when built
        // Clears the events from the read at build time, so the count below only sees what the
        // device change caused.
        joint.bench.modal().clear();

        // Switching the current id makes the device state pass through Connected, Open and
        // Connected again. Every row is reset to "--", and the rows are filled again only when
        // IsReadDict is true. With it false, or missing, every row is left showing kNoValue.
        motorMgr()->setCurrentId(3);  // Connected, Open, Connected again
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Connected);
        QCOMPARE(joint.bench.modal().events(Event::Type::Progress).size(), reads ? 1 : 0);
        QCOMPARE(everyRowShows(*m.model, ParamsModel::kNoValue), !reads);
        // Puts the setting back to false, so later slots do not read again whenever they change
        // the device.
        settings()->setValue(Keys::SDOParas::IsReadDict, false);
    }

    // With no adapter open, building the model shows no progress display at all. Every row still
    // shows "--" in both value columns and stays enabled.
    void builtWhileClosedShowsNoValues() {
        QtTestBench bench(jointArgs());
        ModelInDir m;
        QVERIFY(everyRowShows(*m.model, ParamsModel::kNoValue));
        QVERIFY(bench.modal().events().isEmpty());
        for (int row = 0; row < m.model->rowCount(); ++row) {
            QVERIFY(m.model->item(row, 0)->isEnabled());
            QCOMPARE(m.model->para(m.model->dictIndex(row))->current,
                     QVariant(ParamsModel::kNoValue));
        }
    }

    void readFillsEveryRowBehindAProgressDisplay() {
        ConnectedJoint joint;
        ModelInDir m;
        // A single read uses a single progress display. Its range of 0 to 277 matches the 277 rows
        // that the all page shows.
        const QList<Event> progress = joint.bench.modal().events(Event::Type::Progress);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress[0].title, QString("正在读取控制器数据，请稍后。。。"));
        QVERIFY(progress[0].text.isEmpty());
        QVERIFY(progress[0].progress.cancelButton);
        QCOMPARE(progress[0].progress.minimum, 0);
        QCOMPARE(progress[0].progress.maximum, 277);
        QCOMPARE(progress[0].progress.minimumWidth, 300);
        QCOMPARE(progress[0].progress.minimumDurationMs, 20);
        // The display receives 1 through 277 and then 277 once more, so the final value is set
        // twice.
        QCOMPARE(progress[0].values, oneTo(277) << 277);
        for (int row = 0; row < m.model->rowCount(); ++row) {
            QVERIFY(cell(*m.model, row, ParamsModel::CurrentColumn) != ParamsModel::kNoValue);
            QVERIFY(m.model->item(row, 0)->isEnabled());
        }
        // 592 is the value the simulated joint reports for this object; its description cell holds
        // no data.
        QCOMPARE(currentCell(*m.model, 0x6041, 0), QVariant(592u));
        QCOMPARE(cell(*m.model, rowOf(*m.model, 0x6041, 0), ParamsModel::DescriptionColumn),
                 QVariant());
    }

    // Cancelled while the tenth row is read: the rows from the eleventh on keep what they showed.
    void cancelledReadStopsBeforeTheNextRow() {
        // The model is built before the adapter opens, so every row starts at "--".
        // CloseDeviceAtEnd closes the device when the slot ends, and setCurrentId(3) brings up the
        // link without reading.
        QtTestBench bench(jointArgs());
        ModelInDir m;
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(canableAt1000()));
        motorMgr()->setCurrentId(3);
        bench.modal().clear();
        // Arranges for the progress display to be cancelled once it reaches 10, which happens
        // while the tenth row is being read.
        bench.modal().cancelProgressAt(10);
        m.model->readAllParams();
        QCOMPARE(bench.modal().events(Event::Type::Progress).value(0).values, oneTo(10));
        for (int row = 0; row < m.model->rowCount(); ++row) {
            // Rows 0 to 9 hold values read from the joint. Every row from index 10 onward still
            // shows the "--" it had when the model was built.
            QCOMPARE(cell(*m.model, row, ParamsModel::CurrentColumn) == ParamsModel::kNoValue,
                     row >= 10);
        }
    }

    // A row that cannot be read shows "--" and is disabled (index to new value) until a read of
    // it succeeds again; so does an entry past the joint's error history.
    void failedReadDisablesTheRowUntilReadAgain() {
        // Sets the simulator's error-history count at 0x1003:0 to 3, so only entries 1 to 3 of
        // that object can be read.
        ConnectedJoint joint(jointArgs({"--set", "0x1003:0=3"}));
        QVERIFY(joint.connected);
        // The simulator aborts exactly one upload of 0x2017. The read while the model is built
        // fails, and the next read of that object succeeds.
        QVERIFY(
            joint.bench.sim().control("joint bus=0 node=3 abort 0x2017 times 1").rfind("ok", 0) ==
            0);
        ModelInDir m;
        const int row = rowOf(*m.model, 0x2017, 0);
        QCOMPARE(currentCell(*m.model, 0x2017, 0), QVariant(ParamsModel::kNoValue));
        QCOMPARE(cell(*m.model, row, ParamsModel::NewValueColumn), QVariant(ParamsModel::kNoValue));
        // On a row that failed to read, every column up to and including NewValueColumn is
        // disabled, and the columns after it stay enabled.
        for (int column = 0; column < ParamsModel::ColumnCount; ++column)
            QCOMPARE(m.model->item(row, column)->isEnabled(), column > ParamsModel::NewValueColumn);
        for (quint32 k = 1; k <= 10; ++k) {
            // Entries 1 to 3 hold a value and are enabled; entries 4 to 10 lie past the history
            // count, so they show "--" and are disabled.
            QCOMPARE(currentCell(*m.model, 0x1003, k) == ParamsModel::kNoValue, k > 3);
            QCOMPARE(m.model->item(rowOf(*m.model, 0x1003, k), 0)->isEnabled(), k <= 3);
        }

        // The second read gets past the single abort: 0x2017 shows 1000 again and all of its
        // columns are enabled again.
        m.model->readAllParams();
        QCOMPARE(currentCell(*m.model, 0x2017, 0), QVariant(1000u));
        for (int column = 0; column < ParamsModel::ColumnCount; ++column)
            QVERIFY(m.model->item(row, column)->isEnabled());
    }

    void writesTheChangedRowsAfterConfirmation() {
        ConnectedJoint joint;
        ModelInDir m;
        ParamsModel& model = *m.model;
        // Five rows are changed with five kinds of value: two enumerations, a uint, a real and a
        // text.
        setNewValue(model, 0x6060, 0, QVariant::fromValue(REVADIDA_MODE_PROFILE_VELOCITY));
        setNewValue(model, 0x2017, 0, 1234u);
        setNewValue(model, 0x605A, 0,
                    QVariant::fromValue(REVADIDA_QUICK_STOP_QUICK_STOP_RAMP_STAY));
        setNewValue(model, 0x2141, 0, 20.25);
        setNewValue(model, 0x2023, 0, QVariant("7"));
        joint.bench.modal().clear();
        // The return value is discarded here so that the call after the write counts only the
        // downloads sent by the write.
        joint.downloadsSent();

        model.writeChangedParams();
        const QList<Event> messages = joint.bench.modal().events(Event::Type::Message);
        QCOMPARE(messages.size(), 1);  // the report; no failures
        QCOMPARE(messages[0].kind, IModal::Kind::Information);
        QCOMPARE(messages[0].title, QString("提示"));
        QCOMPARE(messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // The report lists the rows in ascending index order, not in the order they were edited.
        // Enumerations appear as their numbers, such as PROFILE_VELOCITY as 3, and each line ends
        // with ";\n".
        QCOMPARE(messages[0].text, QString("索引:0x2017 子索引:0x0 当前值:1000 写入值:1234;\n"
                                           "索引:0x2023 子索引:0x0 当前值:0 写入值:7;\n"
                                           "索引:0x2141 子索引:0x0 当前值:12.5 写入值:20.25;\n"
                                           "索引:0x605a 子索引:0x0 当前值:2 写入值:6;\n"
                                           "索引:0x6060 子索引:0x0 当前值:0 写入值:3;\n"));
        QCOMPARE(joint.downloadsSent(), 5);
        QCOMPARE(joint.uintOf(0x2017, 0), 1234u);
        QCOMPARE(joint.uintOf(0x2023, 0), 7u);
        QCOMPARE(joint.intOf(0x605A, 0), 6);
        QCOMPARE(joint.intOf(0x6060, 0), 3);
        // After the write the current column holds the value read back from the joint, and an
        // enumeration is held as the enum type, not as a number.
        QCOMPARE(currentCell(model, 0x2017, 0), QVariant(1234u));
        QCOMPARE(currentCell(model, 0x2141, 0), QVariant(20.25));
        QCOMPARE(currentCell(model, 0x6060, 0),
                 QVariant::fromValue(REVADIDA_MODE_PROFILE_VELOCITY));
        QCOMPARE(model.para(key(0x2017, 0))->current, QVariant(1234u));

        joint.bench.modal().clear();
        // Every current value now equals its new value, so no report and no message of any kind is
        // shown.
        model.writeChangedParams();  // the text "7" and the uint 7 are the same value
        QVERIFY(joint.bench.modal().events().isEmpty());
    }

    void answeringNoWritesNothing() {
        ConnectedJoint joint;
        ModelInDir m;
        setNewValue(*m.model, 0x2017, 0, 1234u);
        // Scripts the answer No to the confirmation report, so the write has to stop before any
        // download is sent.
        joint.bench.modal().answer(QMessageBox::No);
        joint.downloadsSent();
        m.model->writeChangedParams();
        QCOMPARE(joint.downloadsSent(), 0);
        QCOMPARE(currentCell(*m.model, 0x2017, 0), QVariant(1000u));
        QCOMPARE(joint.uintOf(0x2017, 0), 1000u);
    }

    // With no changed rows, writeChangedParams shows no report and no other modal event.
    void nothingChangedShowsNothing() {
        ConnectedJoint joint;
        ModelInDir m;
        joint.bench.modal().clear();
        m.model->writeChangedParams();
        QVERIFY(joint.bench.modal().events().isEmpty());
    }

    // With a current value of 1.0, a difference of 0.0004 in either direction counts as unchanged
    // and 0.002 counts as changed. The tolerance therefore lies between those two sizes.
    void realValuesWithinATolerance_data() {
        QTest::addColumn<double>("wanted");
        QTest::addColumn<bool>("changed");
        QTest::newRow("1.0004") << 1.0004 << false;
        QTest::newRow("0.9996") << 0.9996 << false;
        QTest::newRow("1.002") << 1.002 << true;
    }

    void realValuesWithinATolerance() {
        QFETCH(double, wanted);
        QFETCH(bool, changed);
        ConnectedJoint joint;
        ModelInDir m;
        const int row = rowOf(*m.model, 0x2141, 0);
        // The current cell is set to 1.0 directly, so the comparison has a known base whatever the
        // joint reported for 0x2141.
        m.model->setData(m.model->index(row, ParamsModel::CurrentColumn), 1.0);
        m.model->setData(m.model->index(row, ParamsModel::NewValueColumn), wanted);
        joint.bench.modal().clear();
        // Answering No keeps the joint unchanged; only whether the report appears is counted.
        joint.bench.modal().answer(QMessageBox::No);
        m.model->writeChangedParams();
        QCOMPARE(joint.bench.modal().events().size(), changed ? 1 : 0);
    }

    void withoutALinkNothingIsWritten_data() {
        QTest::addColumn<bool>("open");
        QTest::newRow("adapter closed") << false;
        QTest::newRow("joint silent") << true;
    }

    // A closed adapter and a silent joint end the same way: one warning with only a Yes button and
    // no downloads. No confirmation report is shown first.
    void withoutALinkNothingIsWritten() {
        QFETCH(bool, open);
        ConnectedJoint joint;
        ModelInDir m;
        setNewValue(*m.model, 0x2017, 0, 1234u);
        std::optional<ProgramTimeout> silent;
        if (open) {
            // Held only in the silent case, where the link check has to run into a time-out; the
            // ProgramTimeout lives until the slot returns.
            silent.emplace();
            QVERIFY(joint.bench.sim().control("joint bus=0 node=3 silent on").rfind("ok", 0) == 0);
        } else {
            devManager()->close();
        }
        joint.bench.modal().clear();
        joint.downloadsSent();
        m.model->writeChangedParams();
        const QList<Event> messages = joint.bench.modal().events();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].kind, IModal::Kind::Warning);
        QCOMPARE(messages[0].title, QString("提示"));
        QCOMPARE(messages[0].text, QString("写入失败，请确认联机状态!"));
        QCOMPARE(messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        QCOMPARE(joint.downloadsSent(), 0);
    }

    // Each write that does not land is listed; a value that does not fit its object, or is no
    // value at all, is never sent (and so never written as 0); a read-back that fails shows "--".
    void failedWritesAreListed_data() {
        QTest::addColumn<uint>("index");
        QTest::addColumn<uint>("subIndex");
        QTest::addColumn<QVariant>("wanted");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("downloads");
        // Column 3 is CurrentColumn, and the rows give its value after the write.
        QTest::addColumn<QVariant>("shown");  // column 3 afterwards
        QTest::addColumn<double>("held");     // what the joint holds afterwards

        const QVariant none(ParamsModel::kNoValue);
        // The first five rows hold values that must never be sent: 300 does not fit a uint8, 40000
        // overflows an int16, "abc" is no number, and "--" is no value. In each case the joint and
        // the current cell keep what they had.
        QTest::newRow("300 into a uint8")
            << 0x2001u << 1u << QVariant(300u) << "" << 0 << QVariant(3u) << 3.0;
        QTest::newRow("int16 overflow")
            << 0x6072u << 0u << QVariant(40000) << "" << 0 << QVariant(3000) << 3000.0;
        QTest::newRow("text that is no number")
            << 0x2004u << 0u << QVariant("abc") << "" << 0 << QVariant(0u) << 0.0;
        QTest::newRow("no value") << 0x2017u << 0u << none << "" << 0 << QVariant(1000u) << 1000.0;
        QTest::newRow("no mode") << 0x6060u << 0u << none << "" << 0
                                 << QVariant::fromValue(REVADIDA_MODE_NONE) << 0.0;
        // The remaining rows are sent exactly once. The joint refuses 5 for 0x6062 and a wrong
        // signature for 0x1010:1, and the current cell shows what is read back afterwards.
        QTest::newRow("joint refuses")
            << 0x6062u << 0u << QVariant(5) << "" << 1 << QVariant(0) << 0.0;
        QTest::newRow("wrong store signature")
            << 0x1010u << 1u << QVariant(123u) << "" << 1 << QVariant(1u) << 1.0;
        // A wrong-length answer makes the read-back fail, even though the joint has taken 1234.
        // The current cell therefore shows "--".
        QTest::newRow("read-back fails")
            << 0x2017u << 0u << QVariant(1234u) << "wrong-length 0x2017" << 1 << none << 1234.0;
    }

    void failedWritesAreListed() {
        QFETCH(uint, index);
        QFETCH(uint, subIndex);
        QFETCH(QVariant, wanted);
        QFETCH(QString, fault);
        QFETCH(int, downloads);
        QFETCH(QVariant, shown);
        QFETCH(double, held);
        ConnectedJoint joint;
        ModelInDir m;
        // A read-back the joint answers wrongly ends at the time-out: the program's own.
        std::optional<ProgramTimeout> own;
        // A fault is injected only in the read-back row, and only then is ProgramTimeout held.
        if (!fault.isEmpty()) {
            own.emplace();
            const std::string command = "joint bus=0 node=3 " + fault.toStdString();
            QVERIFY(joint.bench.sim().control(command).rfind("ok", 0) == 0);
        }
        setNewValue(*m.model, index, subIndex, wanted);
        joint.bench.modal().clear();
        joint.downloadsSent();
        m.model->writeChangedParams();
        const QList<Event> messages = joint.bench.modal().events(Event::Type::Message);
        // messages[0] is the confirmation report, answered by the scripted modal, and messages[1]
        // is the failure list, which here has a single line.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[1].kind, IModal::Kind::Warning);
        QCOMPARE(messages[1].title, QString("提示"));
        QCOMPARE(messages[1].text, failureLine(index, subIndex));
        QCOMPARE(messages[1].buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        QCOMPARE(joint.downloadsSent(), downloads);
        QCOMPARE(currentCell(*m.model, index, subIndex), shown);
        // A failed write leaves the entered value in the new-value column rather than clearing it.
        QCOMPARE(cell(*m.model, rowOf(*m.model, index, subIndex), ParamsModel::NewValueColumn),
                 wanted);
        // Reads the object's raw value from the simulator's dictionary as signed or unsigned
        // according to its type, and widens it to double so that one held column covers both.
        const double value = joint.inspect([&](const simjoint::SimJoint& j) {
            return simjoint::isSignedType(j.dictionary().find(index, subIndex)->type)
                       ? double(j.dictionary().getInt(index, subIndex))
                       : double(j.dictionary().getUInt(index, subIndex));
        });
        QCOMPARE(value, held);
    }

    // Store and restore read back what the joint can do (1), not the signature: their write's
    // own status decides.
    void signaturesAreJudgedByTheirWrite() {
        ConnectedJoint joint;
        ModelInDir m;
        // Changes 0x2017 to 1500 first, so the store that follows has a changed value to keep.
        setNewValue(*m.model, 0x2017, 0, 1500u);
        m.model->writeChangedParams();
        setNewValue(*m.model, 0x1010, 1, 0x65766173u);
        joint.bench.modal().clear();
        m.model->writeChangedParams();
        // The store signature produces no failure list, although the read-back shows 1 and not the
        // signature.
        QCOMPARE(joint.bench.modal().events().size(), 1);  // the report only
        QCOMPARE(currentCell(*m.model, 0x1010, 1), QVariant(1u));
        // The stored copy of 0x2017 now holds 1500 encoded as a UInt16, which shows the store took
        // place.
        QCOMPARE(joint.inspect([](const simjoint::SimJoint& j) {
            return j.dictionary().find(0x2017, 0)->stored;
        }),
                 simjoint::encodeValue(simjoint::ValueType::UInt16, 1500));

        // The restore signature on 0x1011:1 is judged the same way: the report is the only event.
        setNewValue(*m.model, 0x1011, 1, 0x64616F6Cu);
        joint.bench.modal().clear();
        m.model->writeChangedParams();
        QCOMPARE(joint.bench.modal().events().size(), 1);
    }
};

// Creates the application and runs ParamsModelTest.
VK_QTEST_MAIN(ParamsModelTest)
#include "paramsmodel_test.moc"

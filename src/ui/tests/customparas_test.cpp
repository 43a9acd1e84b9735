// The custom parameter list: its file (loaded at start and written back at once), the defaults
// shown in columns 6 and 7, adding and removing, the defaults watcher, filling in a default set,
// import and export through the file dialogs, and files that cannot hold a list refused with a
// message while the list and its file stay as they were.
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "uitestsupport.h"

namespace {

using Event = ScriptedModal::Event;

// Builds the DictIndex key so the expected lists below can be written inline as key(index,
// subIndex).
DictIndex key(quint32 index, quint32 subIndex) { return DictIndex{index, subIndex}; }

// A list file of the given entries: {index, subindex, default1, default2}.
struct Entry {
    uint index;
    uint subIndex;
    const char* default1;
    const char* default2;
};
// Writes an [Info] group whose ParasCount is the number of entries unless a count of zero or more
// is given, then one [ParaN] group per entry numbered from 0. A smaller count leaves trailing
// groups behind: five entries with count 4 give groups Para0 to Para4 but ParasCount=4.
QByteArray listFile(const QList<Entry>& entries, int count = -1) {
    QByteArray text =
        "[Info]\nParasCount=" + QByteArray::number(count < 0 ? entries.size() : count) + "\n";
    for (int i = 0; i < entries.size(); ++i) {
        text += "[Para" + QByteArray::number(i) +
                "]\nIndex=" + QByteArray::number(entries[i].index) +
                "\nSubIndex=" + QByteArray::number(entries[i].subIndex) +
                "\nDefault1=" + entries[i].default1 + "\nDefault2=" + entries[i].default2 + "\n";
    }
    return text;
}

// The list a file holds, as "index:sub=default1/default2" texts.
QStringList entriesOf(const QString& path) {
    QSettings file(path, QSettings::IniFormat);
    QStringList entries;
    // Only as many Para groups as ParasCount names are read, so groups past the count are not
    // listed; a file with no count reads as 0 and gives an empty list.
    const int count = file.value("Info/ParasCount").toInt();
    for (int i = 0; i < count; ++i) {
        file.beginGroup(QStringLiteral("Para%1").arg(i));
        // The index is printed in lowercase hex without padding and the subindex in decimal, so
        // {0x605A, 1} reads "605a:1".
        entries << QStringLiteral("%1:%2=%3/%4")
                       .arg(file.value("Index").toUInt(), 0, 16)
                       .arg(file.value("SubIndex").toUInt())
                       .arg(file.value("Default1").toString(), file.value("Default2").toString());
        file.endGroup();
    }
    return entries;
}

// Finds the row of the index and subindex pair through the support helper rowOf, then reads that
// row's cell in the given column.
QVariant defaultCell(const ParamsModel& model, quint32 index, quint32 subIndex, int column) {
    return cell(model, rowOf(model, index, subIndex), column);
}

}  // namespace

class CustomParasTest : public QObject {
    Q_OBJECT

private slots:
    // initCore runs once, before any test function of this class.
    void initTestCase() { initCore(); }

    void missingFileGivesAnEmptyList() {
        QtTestBench bench;
        ModelInDir m;
        QVERIFY(m.model->getCustomParas().isEmpty());
        // The model writes its list back even when there was none to load, so the file exists
        // afterwards and holds ParasCount 0.
        QSettings file(m.listPath(), QSettings::IniFormat);
        QCOMPARE(file.value("Info/ParasCount").toInt(), 0);
    }

    void listIsLoadedShownAndWrittenBack() {
        QtTestBench bench;
        const QByteArray content = listFile({{0x2017, 0, "100", "200"},
                                             {0x6041, 0, "1", "2"},
                                             {0x5555, 1, "7", "8"},
                                             {0x6060, 0, "3", "4"},
                                             {0x6081, 0, "9", "9"}},
                                            4);  // an earlier, longer list left Para4 behind
        ModelInDir m(content);
        const ParamsModel& model = *m.model;
        // Only the four groups the count names are loaded. 0x5555/1 stays in the list even though
        // the model has no row for it, as the rowOf check below shows.
        QCOMPARE(model.getCustomParas(), (QList<DictIndex>{key(0x2017, 0), key(0x6041, 0),
                                                           key(0x5555, 1), key(0x6060, 0)}));
        QCOMPARE(defaultCell(model, 0x2017, 0, ParamsModel::Default1Column), QVariant("100"));
        QCOMPARE(defaultCell(model, 0x2017, 0, ParamsModel::Default2Column), QVariant("200"));
        QCOMPARE(defaultCell(model, 0x6060, 0, ParamsModel::Default2Column), QVariant("4"));
        // A read-only parameter has no default to write.
        const int readOnly = rowOf(model, 0x6041, 0);
        for (int column : {int(ParamsModel::Default1Column), int(ParamsModel::Default2Column)}) {
            QCOMPARE(cell(model, readOnly, column), QVariant(ParamsModel::kNoValue));
            QVERIFY(!model.item(readOnly, column)->isEditable());
        }
        // 0x6081 is not in the list, so its default cell holds an empty QVariant rather than a
        // text.
        QCOMPARE(defaultCell(model, 0x6081, 0, ParamsModel::Default1Column), QVariant());
        QVERIFY(model.containsCustomPara(key(0x5555, 1)));
        QCOMPARE(model.rowOf(key(0x5555, 1)), -1);
        // The file written back keeps all four entries with their default texts, including the
        // read-only entry and the entry with no row.
        QCOMPARE(entriesOf(m.listPath()),
                 (QStringList{"2017:0=100/200", "6041:0=1/2", "5555:1=7/8", "6060:0=3/4"}));
        QSettings file(m.listPath(), QSettings::IniFormat);
        // Writing back rewrites the count, but the Para4 group past the count is left in the file.
        QVERIFY(file.contains("Para4/Index"));
    }

    void addingAndRemoving() {
        QtTestBench bench;
        ModelInDir m;
        ParamsModel& model = *m.model;
        QSignalSpy updates(&model, &ParamsModel::customParaUpdate);

        // Not connected: the current value is "--"; the default cells show the zero of the
        // row's type, the defaults (and the file) what the current value shows.
        model.addCustomPara(key(0x2017, 0));
        // Only the first add emits customParaUpdate. A key already in the list and a key with no
        // parameter are ignored and emit nothing, so the count is still 1 after them.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(defaultCell(model, 0x2017, 0, ParamsModel::Default1Column), QVariant(0u));
        QCOMPARE(defaultCell(model, 0x2017, 0, ParamsModel::Default2Column), QVariant(0u));
        QCOMPARE(model.para(key(0x2017, 0))->default1, QVariant(ParamsModel::kNoValue));
        model.addCustomPara(key(0x2017, 0));
        model.addCustomPara(key(0x5555, 1));  // no such parameter
        QCOMPARE(updates.size(), 1);

        model.addCustomPara(key(0x6040, 0));
        model.addCustomPara(key(0x6060, 0));
        // The list keeps the order of adding, and each add rewrites the file with "--" defaults.
        QCOMPARE(model.getCustomParas(),
                 (QList<DictIndex>{key(0x2017, 0), key(0x6040, 0), key(0x6060, 0)}));
        QCOMPARE(entriesOf(m.listPath()),
                 (QStringList{"2017:0=--/--", "6040:0=--/--", "6060:0=--/--"}));
        updates.clear();
        model.removeCustomPara(key(0x6040, 0));
        model.removeCustomPara(key(0x6040, 0));
        // Removing a key that is not in the list emits nothing, so two removals give one update.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(entriesOf(m.listPath()), (QStringList{"2017:0=--/--", "6060:0=--/--"}));
        QSettings file(m.listPath(), QSettings::IniFormat);
        QVERIFY(file.contains("Para2/Index"));  // left behind, as the count says
        // Removing a key from the list leaves its row, and that row's default cell still shows
        // unsigned 0.
        QCOMPARE(defaultCell(model, 0x6040, 0, ParamsModel::Default1Column), QVariant(0u));
    }

    // The next start finds the list as the last one left it.
    void listOutlivesTheModel() {
        QtTestBench bench;
        ModelInDir m;
        m.model->addCustomPara(key(0x2017, 0));
        m.model->addCustomPara(key(0x6060, 0));
        // Destroying the first model leaves only its file behind, so the list that the new model
        // loads must come from that file, and loading it opens no dialog.
        m.model.reset();
        ParamsModel again;
        QCOMPARE(again.getCustomParas(), (QList<DictIndex>{key(0x2017, 0), key(0x6060, 0)}));
        QVERIFY(bench.modal().events().isEmpty());
    }

    void addedParameterKeepsItsCurrentValue() {
        ConnectedJoint joint;
        ModelInDir m;
        m.model->addCustomPara(key(0x2017, 0));
        // With ConnectedJoint in place, the current value of 0x2017 reads 1000, and adding the key
        // copies it into both defaults and into the file.
        QCOMPARE(defaultCell(*m.model, 0x2017, 0, ParamsModel::Default1Column), QVariant(1000u));
        QCOMPARE(entriesOf(m.listPath()), QStringList{"2017:0=1000/1000"});
    }

    // Edits of the default columns become the record's defaults and are written to the file.
    void editedDefaultsAreKept() {
        QtTestBench bench;
        ModelInDir m(listFile({{0x2017, 0, "100", "200"}}));
        ParamsModel& model = *m.model;
        const int row = rowOf(model, 0x2017, 0);
        // Both an unsigned value and a text are accepted; each edit rewrites the file at once, so
        // 1500 and then "1600" show up in it.
        model.setData(model.index(row, ParamsModel::Default1Column), 1500u);
        QCOMPARE(entriesOf(m.listPath()), QStringList{"2017:0=1500/200"});
        model.setData(model.index(row, ParamsModel::Default2Column), QVariant("1600"));
        QCOMPARE(entriesOf(m.listPath()), QStringList{"2017:0=1500/1600"});

        const int other = rowOf(model, 0x6081, 0);  // not in the list
        // 0x6081 is outside the list, so the edit only changes its record, and the file stays as
        // before.
        model.setData(model.index(other, ParamsModel::Default1Column), 5u);
        QCOMPARE(model.para(key(0x6081, 0))->default1, QVariant(5u));
        QCOMPARE(entriesOf(m.listPath()), QStringList{"2017:0=1500/1600"});
    }

    void defaultSetsFillTheNewValuesOfTheList() {
        QtTestBench bench;
        ModelInDir m(listFile({{0x2017, 0, "100", "200"}, {0x6041, 0, "1", "2"}}));
        ParamsModel& model = *m.model;
        const int other = rowOf(model, 0x6081, 0);
        model.setData(model.index(other, ParamsModel::Default1Column), 5u);
        // applyDefaults1 fills the NewValueColumn of each listed row from default1: 0x2017 gets
        // "100", the read-only 0x6041 keeps kNoValue, and 0x6081 keeps kNoValue even though it has
        // a default of 5, because it is not in the list.
        model.applyDefaults1();
        QCOMPARE(defaultCell(model, 0x2017, 0, ParamsModel::NewValueColumn), QVariant("100"));
        QCOMPARE(defaultCell(model, 0x6041, 0, ParamsModel::NewValueColumn),
                 QVariant(ParamsModel::kNoValue));
        QCOMPARE(cell(model, other, ParamsModel::NewValueColumn), QVariant(ParamsModel::kNoValue));
        // applyDefaults2 overwrites the same cells from default2, so 0x2017 changes from "100" to
        // "200".
        model.applyDefaults2();
        QCOMPARE(defaultCell(model, 0x2017, 0, ParamsModel::NewValueColumn), QVariant("200"));
    }

    void importThenExport() {
        QtTestBench bench;
        ModelInDir m(listFile({{0x2017, 0, "100", "200"}}));
        ParamsModel& model = *m.model;
        QSignalSpy updates(&model, &ParamsModel::customParaUpdate);
        const QString imported = m.dir.filePath("mine.ini");
        ModelInDir::writeFile(imported, listFile({{0x6060, 0, "3", "1"}, {0x605A, 0, "2", "6"}}));

        model.importCustomParas();  // the dialog cancelled
        QCOMPARE(model.getCustomParas(), QList<DictIndex>{key(0x2017, 0)});
        // answerFile queues the path that the next file dialog returns; without it the dialog
        // returns nothing, as in the call above.
        bench.modal().answerFile(imported);
        model.importCustomParas();
        // The import replaces the whole list rather than merging with it, emits a single update
        // and rewrites the model's own file.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(model.getCustomParas(), (QList<DictIndex>{key(0x6060, 0), key(0x605A, 0)}));
        QCOMPARE(entriesOf(m.listPath()), (QStringList{"6060:0=3/1", "605a:0=2/6"}));

        const QString exported = m.dir.filePath("out.ini");
        bench.modal().answerFile(exported);
        model.exportCustomParas();
        // The export writes the current list, which is the imported one, so both files read the
        // same.
        QCOMPARE(entriesOf(exported), entriesOf(imported));

        const QList<Event> dialogs = bench.modal().events();
        // Three dialogs were opened: the cancelled open, the answered open and the save.
        // dialogs[1] is the second open.
        QCOMPARE(dialogs.size(), 3);
        QCOMPARE(dialogs[0].type, Event::Type::OpenFile);
        QCOMPARE(dialogs[0].title, QString("导入"));
        QCOMPARE(dialogs[0].dir, QString("./"));
        QCOMPARE(dialogs[0].text, QString("*.ini"));
        QCOMPARE(dialogs[2].type, Event::Type::SaveFile);
        QCOMPARE(dialogs[2].title, QString("导出"));
    }

    // A file that cannot hold a list is refused: a message says so, the list and the model's
    // file stay as they were (a huge count would take forever, a large index would name another
    // object).
    void badFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("content");  // empty: no such file
        // A count of 100001 is refused, and the refusal happens before any group is read.
        QTest::newRow("count above the cap") << QByteArray("[Info]\nParasCount=100001\n");
        QTest::newRow("negative count") << QByteArray("[Info]\nParasCount=-1\n");
        QTest::newRow("count no number") << QByteArray("[Info]\nParasCount=many\n");
        // 0x10000 is one past 0xFFFF, and a subindex of 256 is one past 0xFF.
        QTest::newRow("index above 0xFFFF") << listFile({{0x10000, 0, "1", "1"}});
        QTest::newRow("subindex above 0xFF") << listFile({{0x2017, 256, "1", "1"}});
        QTest::newRow("negative index")
            << QByteArray("[Info]\nParasCount=1\n[Para0]\nIndex=-1\nSubIndex=0\n");
        // "0x2017" is not read as a number, so the index counts as invalid.
        QTest::newRow("index no number")
            << QByteArray("[Info]\nParasCount=1\n[Para0]\nIndex=0x2017\nSubIndex=0\n");
        QTest::newRow("no such file") << QByteArray();
    }

    void badFilesAreRefused() {
        QFETCH(QByteArray, content);
        QtTestBench bench;
        ModelInDir m(listFile({{0x2017, 0, "100", "200"}}));
        const QByteArray before = ModelInDir::readFile(m.listPath());
        QSignalSpy updates(m.model.get(), &ParamsModel::customParaUpdate);
        const QString path = m.dir.filePath("bad.ini");
        // For the empty row nothing is written, so bad.ini does not exist when the import runs.
        if (!content.isEmpty()) ModelInDir::writeFile(path, content);

        bench.modal().answerFile(path);
        m.model->importCustomParas();
        // Each bad file gives exactly one Warning with that title, the file's path in its text,
        // and a single Yes button.
        const QList<Event> messages = bench.modal().events(Event::Type::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].kind, IModal::Kind::Warning);
        QCOMPARE(messages[0].title, QString("提示"));
        QVERIFY(messages[0].text.contains(path));
        QCOMPARE(messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        QCOMPARE(m.model->getCustomParas(), QList<DictIndex>{key(0x2017, 0)});
        QCOMPARE(updates.size(), 0);
        // The list, the signal count and the model's file are all unchanged; the file is compared
        // byte for byte with its state before the import.
        QCOMPARE(ModelInDir::readFile(m.listPath()), before);
    }

    // The model's own file, when it holds no list that can be right, is left alone.
    void badOwnFileIsKept() {
        QtTestBench bench;
        // A subindex of 300 is above 0xFF, so the model's own file is refused when the model
        // starts.
        const QByteArray content = listFile({{0x2017, 300, "1", "1"}});
        ModelInDir m(content);
        QVERIFY(m.model->getCustomParas().isEmpty());
        QCOMPARE(bench.modal().events(Event::Type::Message).size(), 1);
        // The refused file is not overwritten by the write-back at start: its bytes are still the
        // original content.
        QCOMPARE(ModelInDir::readFile(m.listPath()), content);
    }
};

VK_QTEST_MAIN(CustomParasTest)
#include "customparas_test.moc"

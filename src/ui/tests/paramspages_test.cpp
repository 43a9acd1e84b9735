// The parameter view, the custom page's filter and the three pages on the one parameter model:
// which rows and columns each page shows, the view's layout and delegate, the context menu that
// adds to and removes from the custom list, storing the joint's parameters, and a whole round on
// a simulated joint - read, edit in the table, write, store.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTest>

#include "allparaswidget.h"
#include "basicparaswidget.h"
#include "customparaswidget.h"
#include "paramsitemdelegrate.h"
#include "paramsview.h"
#include "uitestsupport.h"

namespace {

using Event = ScriptedModal::Event;

DictIndex key(quint32 index, quint32 subIndex) { return DictIndex{index, subIndex}; }

// Every page and view uses this one singleton model. That is why a parameter added on one page
// shows on the custom page without any copying.
ParamsModel& model() { return ParamsModel::getInstance(); }

// Each page's table is found by its object name; the lookup gives null when the page has no such
// child.
ParamsView* viewOf(QWidget& page) { return page.findChild<ParamsView*>("tableView"); }

// Gives null when the page has no button of that name; the check that the all and basic pages lack
// btnParas1 relies on this.
QPushButton* button(QWidget& page, const char* name) { return page.findChild<QPushButton*>(name); }

// The keys a page's table shows, in its order.
QList<DictIndex> keysShown(QWidget& page) {
    // Reads through whatever model the view holds, including a filter, so the keys come out in the
    // order and subset the page shows. The key sits in Qt::UserRole of column 0.
    const QAbstractItemModel* shown = viewOf(page)->model();
    QList<DictIndex> keys;
    for (int row = 0; row < shown->rowCount(); ++row)
        keys << shown->index(row, 0).data(Qt::UserRole).value<DictIndex>();
    return keys;
}

// The view's index of a key; invalid when the page does not show it.
QModelIndex indexOf(QWidget& page, const DictIndex& k, int column) {
    // Searches linearly through the shown rows for the key, and builds the index of the requested
    // column on the row that holds it.
    const QAbstractItemModel* shown = viewOf(page)->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        if (shown->index(row, 0).data(Qt::UserRole).value<DictIndex>() == k)
            return shown->index(row, column);
    }
    return QModelIndex();
}

// A right click on the cell: the press makes it current, then the context menu is asked for.
void rightClick(QWidget& page, const QModelIndex& index) {
    ParamsView* view = viewOf(page);
    // Scrolls first so that the visual rect lies inside the viewport. Otherwise the click point
    // could fall outside it.
    view->scrollTo(index);
    const QPoint pos = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos);
    // The event is sent synchronously, so any scripted menu answer has run by the time this
    // returns.
    QApplication::sendEvent(view->viewport(), &event);
}

// The menu's one action, chosen.
QAction* chooseTheAction(QMenu& menu) {
    // value(0) gives null for a menu with no actions, and then nothing is triggered.
    QAction* action = menu.actions().value(0);
    if (action) action->trigger();
    return action;
}

}  // namespace

class ParamsPagesTest : public QObject {
    Q_OBJECT

private slots:
    // dir is created with the test object, before this runs. The model's base directory points
    // into it, and the directory is removed along with the test object.
    void initTestCase() {
        initCore();
        ParamsModel::setBaseDirectory(dir.path());
    }

    void filterSearchesTheJoinedKeyTexts_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("kept");
        // Each entry joins a row's index text and subindex text, which is the text the filter
        // searches.
        const QStringList all{"0x60400x0", "0x60410x0", "0x16000x1", "0x16000x10", "0x16010x1"};
        QTest::newRow("one key") << "0x60400x0" << QStringList{"0x60400x0"};
        // The pattern is found inside a text rather than matched against the whole of it, so
        // "0x16000x1" also keeps "0x16000x10".
        QTest::newRow("searched, not matched whole")
            << "0x16000x1" << QStringList{"0x16000x1", "0x16000x10"};
        QTest::newRow("empty keeps every row") << "" << all;
        // No joined text contains seven zeros in a row, so this pattern keeps nothing, while an
        // empty pattern keeps every row.
        QTest::newRow("seven zeros keep none") << "0x0000000" << QStringList{};
        QTest::newRow("alternatives")
            << "0x0000000|0x60410x0|0x16010x1" << QStringList{"0x60410x0", "0x16010x1"};
    }

    void filterSearchesTheJoinedKeyTexts() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, kept);
        QStandardItemModel source;
        for (const auto& [index, sub] : {std::pair{"0x6040", "0x0"},
                                         {"0x6041", "0x0"},
                                         {"0x1600", "0x1"},
                                         {"0x1600", "0x10"},
                                         {"0x1601", "0x1"}})
            source.appendRow({new QStandardItem(index), new QStandardItem(sub)});
        MySortFilterProxyModel filter;
        filter.setSourceModel(&source);
        // Matching is case sensitive and uses QRegExp's regular-expression syntax, so "|"
        // separates alternatives.
        filter.setFilterRegExp(QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp));
        QStringList shown;
        for (int row = 0; row < filter.rowCount(); ++row)
            shown << filter.index(row, 0).data().toString() +
                         filter.index(row, 1).data().toString();
        QCOMPARE(shown, kept);
    }

    void pagesShowTheirRowsAndColumns() {
        QtTestBench bench;
        AllParasWidget all;
        BasicParasWidget basic;
        CustomParasWidget custom;
        QCOMPARE(keysShown(all).size(), 277);
        int manufacturerAndProfile = 0;
        for (const DictIndex& k : keysShown(all))
            manufacturerAndProfile += (k.index >> 12) == 2 || (k.index >> 12) == 6 ? 1 : 0;
        const QList<DictIndex> basicKeys = keysShown(basic);
        QCOMPARE(basicKeys.size(), manufacturerAndProfile);
        QVERIFY(basicKeys.contains(key(0x2001, 1)));
        QVERIFY(basicKeys.contains(key(0x6040, 0)));
        for (const DictIndex& k : {key(0x1000, 0), key(0x1018, 1), key(0x1600, 1)})
            QVERIFY(!basicKeys.contains(k));
        // A fresh temporary directory holds no custom list, so the custom page starts out empty.
        QVERIFY(keysShown(custom).isEmpty());  // an empty list shows no rows

        // The all and basic pages show the description column and hide both default columns; the
        // custom page does the opposite.
        for (QWidget* page : {static_cast<QWidget*>(&all), static_cast<QWidget*>(&basic)}) {
            QVERIFY(!viewOf(*page)->isColumnHidden(ParamsModel::DescriptionColumn));
            QVERIFY(viewOf(*page)->isColumnHidden(ParamsModel::Default1Column));
            QVERIFY(viewOf(*page)->isColumnHidden(ParamsModel::Default2Column));
            QVERIFY(!button(*page, "btnParas1"));
        }
        QVERIFY(viewOf(custom)->isColumnHidden(ParamsModel::DescriptionColumn));
        QVERIFY(!viewOf(custom)->isColumnHidden(ParamsModel::Default1Column));
        QVERIFY(!viewOf(custom)->isColumnHidden(ParamsModel::Default2Column));

        QCOMPARE(all.objectName(), QString("AllParasWidget"));
        QCOMPARE(all.findChild<QTabWidget*>("tabWidget")->tabText(0), QString("全部参数"));
        QCOMPARE(basic.findChild<QTabWidget*>("tabWidget")->tabText(0), QString("参数设置"));
        QCOMPARE(custom.findChild<QTabWidget*>("tabWidget")->tabText(0), QString("自定义"));
        QCOMPARE(button(all, "btnUpdate")->text(), QString("刷新读取控制器参数"));
        QCOMPARE(button(all, "btnWrite")->text(), QString("写入电机"));
        QCOMPARE(button(all, "btnSave")->text(), QString("保存至EEROM"));
        QCOMPARE(button(custom, "btnParas1")->text(), QString("填入默认参数1"));
        QCOMPARE(button(custom, "btnParas2")->text(), QString("填入默认参数2"));
        QCOMPARE(button(custom, "btnImport")->text(), QString("导入"));
        QCOMPARE(button(custom, "btnExport")->text(), QString("导出"));
        QCOMPARE(viewOf(basic)->verticalHeader()->defaultSectionSize(), 25);
    }

    // Columns 3 and 4 share what the fixed columns leave; widening the view widens only them.
    void viewLaysOutItsColumns() {
        QtTestBench bench;
        ParamsView view;
        view.setParamsModel(&model());
        QVERIFY(qobject_cast<ParamsItemDelegrate*>(view.itemDelegate()));
        QCOMPARE(int(view.editTriggers()), 31);
        view.resize(1200, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Columns 0, 1, 2 and 5 get fixed widths. Columns 3 and 4 share the width that is left
        // over.
        QCOMPARE(view.columnWidth(0), 80);
        QCOMPARE(view.columnWidth(1), 100);
        QCOMPARE(view.columnWidth(2), 280);
        QCOMPARE(view.columnWidth(5), 100);
        QList<int> before;
        for (int column = 0; column < ParamsModel::ColumnCount; ++column)
            before << view.columnWidth(column);
        view.resize(1600, 300);
        // QTRY_VERIFY waits because the new widths are only applied once the resize event has been
        // processed.
        QTRY_VERIFY(view.columnWidth(3) > before[3]);
        QVERIFY(view.columnWidth(4) > before[4]);
        for (int column : {0, 1, 2, 5, 6, 7}) QCOMPARE(view.columnWidth(column), before[column]);
    }

    // A parameter added from the all or the basic page shows on the custom page at once, and
    // goes from it when removed there.
    void contextMenuAddsToAndRemovesFromTheList() {
        QtTestBench bench;
        AllParasWidget all;
        BasicParasWidget basic;
        CustomParasWidget custom;
        for (QWidget* page : {static_cast<QWidget*>(&all), static_cast<QWidget*>(&basic),
                              static_cast<QWidget*>(&custom)}) {
            page->resize(1200, 500);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page));
        }

        // Each answerMenu scripts a single menu, so it has to be set again before every right
        // click.
        bench.modal().answerMenu(chooseTheAction);
        rightClick(all, indexOf(all, key(0x1017, 0), ParamsModel::NameColumn));
        bench.modal().answerMenu(chooseTheAction);
        rightClick(basic, indexOf(basic, key(0x2017, 0), ParamsModel::CurrentColumn));
        bench.modal().answerMenu(chooseTheAction);
        // Adding 0x2017 a second time leaves a single entry, and the list keeps the order in which
        // keys were added.
        rightClick(basic, indexOf(basic, key(0x2017, 0), ParamsModel::IndexColumn));  // again
        QCOMPARE(model().getCustomParas(), (QList<DictIndex>{key(0x1017, 0), key(0x2017, 0)}));
        QCOMPARE(keysShown(custom), (QList<DictIndex>{key(0x1017, 0), key(0x2017, 0)}));

        const QList<Event> menus = bench.modal().events(Event::Type::Menu);
        QCOMPARE(menus.size(), 3);
        // The menu is shown with the page that was clicked as its parent.
        QCOMPARE(menus[0].parent, &all);
        QCOMPARE(all.findChild<QMenu*>()->actions().value(0)->text(),
                 QString("添加到自定义参数列表"));
        QCOMPARE(custom.findChild<QMenu*>()->actions().value(0)->text(), QString("移除"));

        bench.modal().answerMenu(chooseTheAction);
        // Removing a key from the custom page takes it out of the model's list, so the row
        // disappears from the page.
        rightClick(custom, indexOf(custom, key(0x2017, 0), ParamsModel::NameColumn));
        QCOMPARE(keysShown(custom), QList<DictIndex>{key(0x1017, 0)});
        bench.modal().answerMenu(chooseTheAction);
        rightClick(custom, indexOf(custom, key(0x1017, 0), ParamsModel::NameColumn));
        QVERIFY(keysShown(custom).isEmpty());
        QVERIFY(model().getCustomParas().isEmpty());

        // Below the last row no menu opens.
        bench.modal().clear();
        // The point lies below the last row, where there is no cell under the mouse; no menu is
        // shown and so none is logged.
        QContextMenuEvent below(QContextMenuEvent::Mouse, QPoint(50, 400));
        QApplication::sendEvent(viewOf(custom)->viewport(), &below);
        QVERIFY(bench.modal().events(Event::Type::Menu).isEmpty());
    }

    void storeReportsAFailure_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("stored");
        QTest::newRow("adapter closed") << false << "" << false;
        // The simulator aborts the write to 0x1010:1 with the given abort code, so the store is
        // refused.
        QTest::newRow("joint refuses") << true << "abort 0x1010:1 0x08000020" << false;
        QTest::newRow("stored") << true << "" << true;
    }

    void storeReportsAFailure() {
        QFETCH(bool, open);
        QFETCH(QString, fault);
        QFETCH(bool, stored);
        ConnectedJoint joint;
        if (!open) devManager()->close();
        if (!fault.isEmpty()) {
            const std::string command = "joint bus=0 node=3 " + fault.toStdString();
            QVERIFY(joint.bench.sim().control(command).rfind("ok", 0) == 0);
        }
        // The page is built after the link state and the fault are set up, so the click on btnSave
        // meets them as they are.
        CustomParasWidget page;
        joint.bench.modal().clear();
        QTest::mouseClick(button(page, "btnSave"), Qt::LeftButton);
        const QList<Event> messages = joint.bench.modal().events(Event::Type::Message);
        // A successful store shows no message at all; only a failure shows a warning, with a
        // single Yes button.
        QCOMPARE(messages.size(), stored ? 0 : 1);
        if (!stored) {
            QCOMPARE(messages[0].kind, IModal::Kind::Warning);
            QCOMPARE(messages[0].title, QString("提示"));
            QCOMPARE(messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        }
    }

    // Read, edit in the table, write and store a joint's parameters, as the user does.
    void readEditWriteAndStore() {
        ConnectedJoint joint;
        BasicParasWidget page;
        page.resize(1200, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        joint.bench.modal().clear();
        // The update button reads every row behind one progress display, and the read also fills
        // the new-value column; 0x2017 then shows 1000 there.
        QTest::mouseClick(button(page, "btnUpdate"), Qt::LeftButton);
        QCOMPARE(joint.bench.modal().events(Event::Type::Progress).size(), 1);
        const QModelIndex limit = indexOf(page, key(0x2017, 0), ParamsModel::NewValueColumn);
        QCOMPARE(limit.data(), QVariant(1000u));

        ParamsView* view = viewOf(page);
        view->scrollTo(limit);
        view->setCurrentIndex(limit);  // editing starts on the current item's change
        // The only line edit in the viewport is the editor that opened on the current cell.
        auto* edit = view->viewport()->findChild<QLineEdit*>();
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "1500");
        // QTRY_COMPARE then waits until the edit has committed 1500 into the cell.
        QTest::keyClick(edit, Qt::Key_Return);  // the delegate commits on the next event pass
        QTRY_COMPARE(limit.data(), QVariant(1500u));

        const QModelIndex mode = indexOf(page, key(0x6060, 0), ParamsModel::NewValueColumn);
        view->scrollTo(mode);
        view->setCurrentIndex(mode);
        auto* combo = view->viewport()->findChild<QComboBox*>();
        QVERIFY(combo);
        // The mode is chosen by its shown text. The check below goes through the delegate's
        // displayText, because the cell holds the enum, not that text.
        combo->setCurrentIndex(combo->findText("Profile Position"));
        QTest::keyClick(combo, Qt::Key_Return);
        QTRY_COMPARE(static_cast<QStyledItemDelegate*>(view->itemDelegate())
                         ->displayText(mode.data(), QLocale()),
                     QString("Profile Position"));

        joint.bench.modal().clear();
        QTest::mouseClick(button(page, "btnWrite"), Qt::LeftButton);
        // Only the confirmation report is shown, answered by the scripted modal; no failure list
        // follows.
        QCOMPARE(joint.bench.modal().events(Event::Type::Message).size(), 1);  // the report
        QCOMPARE(joint.uintOf(0x2017, 0), 1500u);
        // The mode chosen as "Profile Position" reaches the joint as 1.
        QCOMPARE(joint.intOf(0x6060, 0), 1);
        QCOMPARE(indexOf(page, key(0x2017, 0), ParamsModel::CurrentColumn).data(), QVariant(1500u));

        QTest::mouseClick(button(page, "btnSave"), Qt::LeftButton);
        // No new message appears, because the successful store shows nothing; the count of 1 is
        // the report, which was never cleared.
        QCOMPARE(joint.bench.modal().events(Event::Type::Message).size(), 1);
        QCOMPARE(joint.inspect([](const simjoint::SimJoint& j) {
            return j.dictionary().find(0x2017, 0)->stored;
        }),
                 simjoint::encodeValue(simjoint::ValueType::UInt16, 1500));
    }

private:
    // Receives the model's base directory in initTestCase.
    QTemporaryDir dir;
};

// Creates the application and runs ParamsPagesTest.
VK_QTEST_MAIN(ParamsPagesTest)
#include "paramspages_test.moc"

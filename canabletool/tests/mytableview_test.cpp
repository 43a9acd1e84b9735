// The monitor's table view: column widths by weight on every resize, and the column menu that
// shows and hides columns, opened at the mouse cursor from the header or the body.
#include "mytableview.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>

#include "monitorcolumns.h"
#include "qttestbench.h"

namespace {

// A resize of the view's viewport to width, as a resize of the view brings it.
void resizeTo(QAbstractScrollArea& area, int width) {
    QResizeEvent event(QSize(width, 300), area.viewport()->size());
    QApplication::sendEvent(area.viewport(), &event);
}

QVector<int> widthsOf(const QTableView& view) {
    QVector<int> widths;
    for (int i = 0; i < ColumnCount; ++i) widths << view.columnWidth(i);
    return widths;
}

// A right click as the keyboard's menu key makes it, on the widget's viewport.
void requestMenu(QAbstractScrollArea& area) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5));
    QApplication::sendEvent(area.viewport(), &event);
}

// Scripts the next menu to pick the action of column idx, as a click on it would.
void pickColumn(ScriptedModal& modal, int idx) {
    modal.answerMenu([idx](QMenu& menu) {
        QAction* action = menu.actions().at(idx);
        action->trigger();
        return action;
    });
}

struct ViewFixture {
    ViewFixture() : model(0, ColumnCount) {
        view.setModel(&model);
        view.resize(800, 300);
    }
    QStandardItemModel model;
    MyTableView view;
};

}  // namespace

class MyTableViewTest : public QObject {
    Q_OBJECT

private slots:
    // The widths for a width are monitorColumnWidths' (its table of figures: frames_test).
    void widthsByWeight() {
        ViewFixture f;
        for (int width : {679, 1000, 1200, 0}) {
            resizeTo(f.view, width);
            QCOMPARE(widthsOf(f.view), monitorColumnWidths(width));
        }
    }

    void widthsFollowAShownViewsResize() {
        ViewFixture f;
        f.view.show();
        for (int width : {700, 1300}) {
            f.view.resize(width, 300);
            QTRY_COMPARE_WITH_TIMEOUT(widthsOf(f.view),
                                      monitorColumnWidths(f.view.viewport()->width()), 20000);
            QVERIFY(f.view.viewport()->width() > width - 40);
        }
    }

    void menuHoldsOneCheckedItemPerColumn() {
        QtTestBench bench({"--no-joints"});
        ViewFixture f;
        QList<QAction*> actions;
        bench.modal().answerMenu([&](QMenu& menu) {
            actions = menu.actions();
            return nullptr;
        });
        requestMenu(f.view);
        QCOMPARE(actions.size(), int(ColumnCount));
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->text(), monitorColumns()[i].name);
            QCOMPARE(actions[i]->property("IDX").toInt(), i);
            QVERIFY(actions[i]->isCheckable());
            QVERIFY(actions[i]->isChecked());
        }
    }

    void hidingAndShowingAColumn() {
        QtTestBench bench({"--no-joints"});
        ViewFixture f;
        resizeTo(f.view, 1000);
        pickColumn(bench.modal(), DataColumn);
        requestMenu(*f.view.horizontalHeader());  // from the header
        QVERIFY(f.view.isColumnHidden(DataColumn));
        QCOMPARE(f.view.columnWidth(IdColumn), 67);
        QCOMPARE(f.view.columnWidth(DlcColumn), 66);

        resizeTo(f.view, 1200);
        pickColumn(bench.modal(), DataColumn);
        requestMenu(f.view);  // from the body
        QVERIFY(!f.view.isColumnHidden(DataColumn));
        QCOMPARE(f.view.columnWidth(DataColumn), 362);
        QCOMPARE(bench.modal().events(ScriptedModal::Event::Type::Menu).size(), 2);
    }

    void allNineHiddenAndTheMenuStillOpens() {
        QtTestBench bench({"--no-joints"});
        ViewFixture f;
        for (int i = 0; i < ColumnCount; ++i) {
            pickColumn(bench.modal(), i);
            requestMenu(f.view);
        }
        for (int i = 0; i < ColumnCount; ++i) QVERIFY(f.view.isColumnHidden(i));
        requestMenu(f.view);
        QCOMPARE(bench.modal().events(ScriptedModal::Event::Type::Menu).size(),
                 int(ColumnCount) + 1);
    }

    void menuOpensAtTheCursor() {
        QtTestBench bench({"--no-joints"});
        ViewFixture f;
        QCursor::setPos(QPoint(321, 123));
        if (QCursor::pos() != QPoint(321, 123)) QSKIP("the platform has no settable cursor");
        requestMenu(f.view);
        const auto menus = bench.modal().events(ScriptedModal::Event::Type::Menu);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus[0].globalPos, QPoint(321, 123));
    }
};

VK_QTEST_MAIN(MyTableViewTest)
#include "mytableview_test.moc"

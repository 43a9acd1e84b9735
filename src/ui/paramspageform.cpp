/*
 * Builds a parameter page's widgets in code from one of three fixed designs chosen by kind.
 * designOf supplies the class name, size, tab and layout object names, tab text and tab padding,
 * and setupUi applies them to the page. The page holds one tab containing a ParamsView, with a row
 * of buttons beneath it separated by expanding spacers. All texts are translated in the context of
 * the design's class name.
 */
#include "paramspageform.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include "paramsview.h"

namespace {

// The values that differ between the three page designs; everything else in setupUi is shared.
struct Design {
    const char* className;
    int width;
    int height;
    const char* tabName;
    const char* tabText;
    const char* tabLayoutName;
    const char* tabPadding;  // left and right padding of a tab
};

// Kind::Custom, and any value outside the three enumerators, falls out of the switch and gets the
// custom design.
const Design& designOf(ParamsPageForm::Kind kind) {
    // The empty padding leaves the tab style with no horizontal padding for the all-parameters
    // page.
    static const Design all{"AllParasWidget", 539, 475, "tab", "全部参数", "verticalLayout_2", ""};
    static const Design basic{"BasicParasWidget",
                              701,
                              550,
                              "tab_8",
                              "参数设置",
                              "verticalLayout_9",
                              " padding-left: 6px; padding-right: 6px;"};
    static const Design custom{"CustomParasWidget",
                               782,
                               546,
                               "tab_8",
                               "自定义",
                               "verticalLayout_9",
                               " padding-left: 6px; padding-right: 6px;"};
    switch (kind) {
        case ParamsPageForm::Kind::All:
            return all;
        case ParamsPageForm::Kind::Basic:
            return basic;
        case ParamsPageForm::Kind::Custom:
            break;
    }
    return custom;
}

// Set on the whole page, so it styles every push button built below.
const char* const kPageStyle =
    "QPushButton{background-color: rgb(80,95,105); color: rgb(255,255,255);"
    " border: 1px solid rgb(50,65,75); padding: 5px 10px 5px 10px; border-radius: 5px;}"
    "QPushButton:hover{border: 1px solid rgb(20,140,210);}"
    "QPushButton:pressed{background-color: rgb(25,35,45); border: 1px solid rgb(20,140,210);}";

// The padding text is spliced in at %1 between padding-bottom and margin-right; for Basic and
// Custom this adds 6 px of left and right padding to each tab.
QString tabStyle(const char* tabPadding) {
    return QStringLiteral(
               "QTabWidget::pane{border: 1px solid rgb(50,65,75); background: rgb(25,35,45);}"
               "QTabWidget::tab-bar{left: 2px;}"
               "QTabBar::tab{background: rgb(50,65,75); color: rgb(255,255,255); border: none;"
               " border-top-left-radius: 4px; border-top-right-radius: 4px; min-width: 62px;"
               " padding-top: 3px; padding-bottom: 3px;%1 margin-right: 1px;}"
               "QTabBar::tab:selected, QTabBar::tab:hover{border-top: 1px solid rgb(20,140,210);"
               " border-left: 1px solid rgb(20,140,210); border-right: 1px solid rgb(20,140,210);"
               " border-bottom: 3px solid rgb(20,140,210); padding-top: 3px;"
               " padding-bottom: 3px;}"
               "QTabBar::tab:selected{border-top: none; border-left: none; border-right: none;"
               " border-bottom: 3px solid rgb(20,100,160); background: rgb(80,95,105);}"
               "QTabBar::tab:!selected{margin-top: 2px;}")
        .arg(QLatin1String(tabPadding));
}

// A new spacer on each call, because a layout takes ownership of every item added to it, so one
// spacer cannot be reused.
QSpacerItem* spacer() {
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

}  // namespace

void ParamsPageForm::setupUi(QWidget* page, Kind kind) {
    const Design& design = designOf(kind);
    // Uses the design's class name as the translation context, so each page's texts are looked up
    // under its own class name.
    const auto tr = [&design](const char* text) {
        return QCoreApplication::translate(design.className, text);
    };
    // An object name the page already has is kept.
    if (page->objectName().isEmpty()) page->setObjectName(design.className);
    page->resize(design.width, design.height);
    page->setWindowTitle(tr("Form"));
    page->setStyleSheet(kPageStyle);

    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    tabWidget = new QTabWidget(page);
    tabWidget->setObjectName("tabWidget");
    tabWidget->setStyleSheet(tabStyle(design.tabPadding));
    // Created without a parent; addTab below reparents it to the tab widget.
    tab = new QWidget;
    tab->setObjectName(design.tabName);
    tabLayout = new QVBoxLayout(tab);
    tabLayout->setObjectName(design.tabLayoutName);
    tabLayout->setSpacing(0);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tableView = new ParamsView(tab);
    tableView->setObjectName("tableView");
    // Rows are fixed at 25 px, with 25 px also as the minimum height.
    tableView->verticalHeader()->setDefaultSectionSize(25);
    tableView->verticalHeader()->setMinimumSectionSize(25);
    // Only the all-parameters page removes the vertical padding of combo boxes in the table.
    if (kind == Kind::All)
        tableView->setStyleSheet("QComboBox{padding-top: 0px; padding-bottom: 0px;}");
    tabLayout->addWidget(tableView);
    tabWidget->addTab(tab, tr(design.tabText));
    tabWidget->setCurrentIndex(0);
    verticalLayout->addWidget(tabWidget);

    // Created without a parent and handed over to verticalLayout by addLayout at the end.
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName("horizontalLayout");
    // Each button is parented to the page and appended to the button row in call order, after the
    // spacer added just before it.
    const auto button = [&](const char* name, const char* text) {
        auto* pushButton = new QPushButton(page);
        pushButton->setObjectName(name);
        pushButton->setText(tr(text));
        horizontalLayout->addWidget(pushButton);
        return pushButton;
    };
    horizontalLayout->addItem(spacer());
    btnUpdate = button("btnUpdate", "刷新读取控制器参数");
    horizontalLayout->addItem(spacer());
    btnWrite = button("btnWrite", "写入电机");
    horizontalLayout->addItem(spacer());
    btnSave = button("btnSave", "保存至EEROM");
    horizontalLayout->addItem(spacer());
    // Only the custom page creates these four, with no spacers between them; on the other pages
    // those pointers stay null.
    if (kind == Kind::Custom) {
        btnParas1 = button("btnParas1", "填入默认参数1");
        btnParas2 = button("btnParas2", "填入默认参数2");
        btnImport = button("btnImport", "导入");
        btnExport = button("btnExport", "导出");
    }
    verticalLayout->addLayout(horizontalLayout);
}

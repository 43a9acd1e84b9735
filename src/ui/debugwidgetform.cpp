/*
 * Builds the debug page's widgets in code, with helpers for the shapes that repeat: a tab widget
 * holding one page with a vertical layout, a read-only frame table that selects whole rows, a
 * hexadecimal spin box and an expanding spacer. setupUi fills the form's public pointers left half
 * first, then right half of one splitter, and names every widget after its field through
 * uiform::named or uiform::withText. DebugWidget sets models and connects slots on these pointers,
 * so setupUi must run before it does.
 */
#include "debugwidgetform.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "uiform.h"

namespace {

// Shared by the page title and every text below, so all translations are looked up under
// "DebugWidget".
const char* const kDebugContext = "DebugWidget";

// The program's dark tab style.
const char* const kTabStyle =
    "QTabWidget::pane{\n\tborder:1px solid rgb(70,70,70);\n\tbackground-color:rgb(38,38,38);\n}\n"
    "QTabBar::tab{\n\tbackground-color:rgb(55,55,55);\n\tcolor:rgb(220,220,220);\n"
    "\tpadding:4px 14px;\n}\n"
    "QTabBar::tab:selected{\n\tbackground-color:rgb(85,85,85);\n}";
// Appended after kTabStyle on the error tab, so its red selected tab overrides the grey rule for
// the same selector given earlier.
const char* const kErrorTabStyle = "QTabBar::tab:selected{\n\tbackground-color:rgb(255,0,0);\n}";
// Draws all text of the error table in red.
const char* const kErrorTableStyle = "QTableView{\n\tcolor:rgb(255,0,0);\n}";

// A tab widget with one tab holding a vertical layout, which is returned.
QVBoxLayout* oneTab(QTabWidget*& tabs, QWidget*& page, QWidget* parent, const char* tabsName,
                    const char* pageName, const char* title) {
    // tabs and page are out parameters that set the caller's form fields; page starts without a
    // parent and is placed into tabs by addTab.
    tabs = uiform::named(new QTabWidget(parent), tabsName);
    page = uiform::named(new QWidget(), pageName);
    tabs->addTab(page, uiform::tr(kDebugContext, title));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

// Used for the log and error tables alike: read-only, one whole row selected at a time.
QTableView* frameTable(QWidget* parent, const char* name) {
    auto* view = uiform::named(new QTableView(parent), name);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    return view;
}

// Shows and edits values in base 16 and starts at minimum; for example, txtIndex starts at 0x1.
QSpinBox* hexSpinBox(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* box = uiform::named(new QSpinBox(parent), name);
    box->setDisplayIntegerBase(16);
    box->setRange(minimum, maximum);
    box->setValue(minimum);
    return box;
}

// Expands horizontally, pushing the widgets after it in a row to the right end.
QSpacerItem* horizontalSpacer() {
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

}  // namespace

void DebugWidgetForm::setupUi(QWidget* page) {
    // A name the caller already set is kept.
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("DebugWidget"));
    page->resize(1200, 800);
    page->setWindowTitle(uiform::tr(kDebugContext, "Form"));
    horizontalLayout = uiform::named(new QHBoxLayout(page), "horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    splitter = uiform::named(new QSplitter(Qt::Horizontal, page), "splitter");
    horizontalLayout->addWidget(splitter);

    // Left: the frame log, its buttons, the error table.
    dataDebugWidget = uiform::named(new QWidget(splitter), "dataDebugWidget");
    auto* left = new QVBoxLayout(dataDebugWidget);
    left->setContentsMargins(0, 0, 0, 0);
    // oneTab returns the page's layout, so the log table is created, stored in tbLog and added in
    // one expression.
    oneTab(tabWidget, tab, dataDebugWidget, "tabWidget", "tab", "日志")
        ->addWidget(tbLog = frameTable(tab, "tbLog"));
    tabWidget->setStyleSheet(QString::fromLatin1(kTabStyle));
    // Stretch 5 against the error tab's 1: with the button row at 0, the log gets five sixths of
    // the spare height.
    left->addWidget(tabWidget, 5);

    auto* buttons = new QHBoxLayout();
    btnExport =
        uiform::withText(new QPushButton(dataDebugWidget), "btnExport", kDebugContext, "导出");
    btnClearLog = uiform::withText(new QPushButton(dataDebugWidget), "btnClearLog", kDebugContext,
                                   "清除日志");
    cbxUpdate =
        uiform::withText(new QCheckBox(dataDebugWidget), "cbxUpdate", kDebugContext, "实时刷新");
    cbxPdo = uiform::withText(new QCheckBox(dataDebugWidget), "cbxPdo", kDebugContext, "显示PDO");
    cbxScroll =
        uiform::withText(new QCheckBox(dataDebugWidget), "cbxScroll", kDebugContext, "滚动到底");
    // Checked before DebugWidget connects their slots, so no stateChanged reaches it; DebugWidget
    // applies the checked state itself.
    for (QCheckBox* box : {cbxUpdate, cbxPdo, cbxScroll}) box->setChecked(true);
    btnClearError = uiform::withText(new QPushButton(dataDebugWidget), "btnClearError",
                                     kDebugContext, "清除错误");
    // The element type is spelled out because the list mixes QPushButton and QCheckBox pointers,
    // which a plain braced list cannot deduce to one type.
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnExport, btnClearLog, cbxUpdate, cbxPdo, cbxScroll})
        buttons->addWidget(w);
    buttons->addItem(horizontalSpacer());
    buttons->addWidget(btnClearError);
    left->addLayout(buttons, 0);

    oneTab(tabWidget_2, tab_2, dataDebugWidget, "tabWidget_2", "tab_2", "错误")
        ->addWidget(tbError = frameTable(tab_2, "tbError"));
    // The error tab takes the common style plus the red selected-tab rule, joined by a newline.
    tabWidget_2->setStyleSheet(QString::fromLatin1(kTabStyle) + '\n' +
                               QString::fromLatin1(kErrorTabStyle));
    tbError->setStyleSheet(QString::fromLatin1(kErrorTableStyle));
    left->addWidget(tabWidget_2, 1);

    // Right: the command editor, the SDO list and its buttons.
    sdoDebugWidget = uiform::named(new QWidget(splitter), "sdoDebugWidget");
    // The style is set on the right half as a whole, so both of its tab widgets get it through
    // their parent.
    sdoDebugWidget->setStyleSheet(QString::fromLatin1(kTabStyle));
    auto* right = new QVBoxLayout(sdoDebugWidget);
    right->setContentsMargins(0, 0, 0, 0);

    // The editor's tab page is the field d, the parent of every editor widget below.
    QVBoxLayout* editor = oneTab(tabWidget11, d, sdoDebugWidget, "tabWidget11", "d", "读写SDO");
    auto* fields = new QGridLayout();
    label = uiform::withText(new QLabel(d), "label", kDebugContext, "读/写SDO");
    cbxReadWrite = uiform::named(new QComboBox(d), "cbxReadWrite");
    label_2 = uiform::withText(new QLabel(d), "label_2", kDebugContext, "数据类型");
    cbxType = uiform::named(new QComboBox(d), "cbxType");
    label_5 = uiform::withText(new QLabel(d), "label_5", kDebugContext, "索引(Hex)");
    // The index is limited to 0x1 through 0xBFFF and the sub-index to 0 through 0xFF.
    txtIndex = hexSpinBox(d, "txtIndex", 0x1, 0xBFFF);
    label_6 = uiform::withText(new QLabel(d), "label_6", kDebugContext, "子索引(Hex)");
    txtSubIndex = hexSpinBox(d, "txtSubIndex", 0, 0xFF);
    label_8 = uiform::withText(new QLabel(d), "label_8", kDebugContext, "写入值");
    // The group box holds the Hex box and the value field side by side as one grid cell.
    groupBox = uiform::named(new QGroupBox(d), "groupBox");
    auto* valueRow = new QHBoxLayout(groupBox);
    cbxIsHex = uiform::withText(new QCheckBox(groupBox), "cbxIsHex", kDebugContext, "Hex");
    txtWriteValue = uiform::named(new QLineEdit(groupBox), "txtWriteValue");
    valueRow->addWidget(cbxIsHex);
    valueRow->addWidget(txtWriteValue);
    // Each pair becomes one grid column, label in row 0 and field in row 1, five columns in this
    // order from left to right.
    const QList<std::pair<QWidget*, QWidget*>> columns = {{label, cbxReadWrite},
                                                          {label_2, cbxType},
                                                          {label_5, txtIndex},
                                                          {label_6, txtSubIndex},
                                                          {label_8, groupBox}};
    for (int c = 0; c < columns.size(); ++c) {
        fields->addWidget(columns.at(c).first, 0, c);
        fields->addWidget(columns.at(c).second, 1, c);
    }
    editor->addLayout(fields);
    label_7 = uiform::withText(new QLabel(d), "label_7", kDebugContext, "备注");
    txtRemark = uiform::named(new QTextEdit(d), "txtRemark");
    editor->addWidget(label_7);
    editor->addWidget(txtRemark);
    // The leading spacer right-aligns the three send buttons.
    auto* sendRow = new QHBoxLayout();
    sendRow->addItem(horizontalSpacer());
    btnSend = uiform::withText(new QPushButton(d), "btnSend", kDebugContext, "立即发送");
    btnAdd = uiform::withText(new QPushButton(d), "btnAdd", kDebugContext, "添加到列表");
    btnUpdate = uiform::withText(new QPushButton(d), "btnUpdate", kDebugContext, "更新列表项");
    for (QPushButton* b : {btnSend, btnAdd, btnUpdate}) sendRow->addWidget(b);
    editor->addLayout(sendRow);
    right->addWidget(tabWidget11);

    QVBoxLayout* list = oneTab(tabWidget_21, tabWidget_2Page1, sdoDebugWidget, "tabWidget_21",
                               "tabWidget_2Page1", "SDO调试");
    // Not built by frameTable: editing is switched off by DebugWidget instead.
    tbSDO = uiform::named(new QTableView(tabWidget_2Page1), "tbSDO");
    tbSDO->setSelectionMode(QAbstractItemView::SingleSelection);
    tbSDO->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->addWidget(tbSDO);
    auto* listRow = new QHBoxLayout();
    QWidget* p = tabWidget_2Page1;
    btnImportSDO = uiform::withText(new QPushButton(p), "btnImportSDO", kDebugContext, "导入");
    btnExportSDO = uiform::withText(new QPushButton(p), "btnExportSDO", kDebugContext, "导出");
    btnRemoveSDO = uiform::withText(new QPushButton(p), "btnRemoveSDO", kDebugContext, "删除");
    btnUpMoveSDO = uiform::withText(new QPushButton(p), "btnUpMoveSDO", kDebugContext, "上移");
    btnDownMoveSDO = uiform::withText(new QPushButton(p), "btnDownMoveSDO", kDebugContext, "下移");
    btnSendSDO = uiform::withText(new QPushButton(p), "btnSendSDO", kDebugContext, "全部发送");
    for (QPushButton* b :
         {btnImportSDO, btnExportSDO, btnRemoveSDO, btnUpMoveSDO, btnDownMoveSDO, btnSendSDO})
        listRow->addWidget(b);
    // Separates the list buttons on the left from the reset and save buttons at the right end.
    listRow->addItem(horizontalSpacer());
    btnReset = uiform::withText(new QPushButton(p), "btnReset", kDebugContext, "参数恢复出厂设置");
    btnSave = uiform::withText(new QPushButton(p), "btnSave", kDebugContext, "保存参数");
    listRow->addWidget(btnReset);
    listRow->addWidget(btnSave);
    list->addLayout(listRow);
    // Stretch 1 against the editor's default 0, so the SDO list takes the right half's spare
    // height.
    right->addWidget(tabWidget_21, 1);
}

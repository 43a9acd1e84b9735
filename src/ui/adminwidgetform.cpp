/*
 * Builds the administrator page's widgets in code and stores each in the public pointer member
 * that AdminWidget uses. setupUi puts a vertical layout on the page and stacks four group boxes in
 * it. The first and third groups lay out their fields with columnGrid, which writes each new field
 * and button back through the member pointers it is given. Every text passes through uiform::tr in
 * the "AdminWidget" context, and each widget gets an object name.
 */
#include "adminwidgetform.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "uiform.h"

namespace {

const char* const kAdminContext = "AdminWidget";
// Applied only to the first three group boxes; the verification box keeps the default title font.
const char* const kGroupStyle = "QGroupBox{\n\tfont-size:20px;\n}";

// One column of a grid: a label over a field over an optional button.
struct Column {
    // field and button point at the form members to fill. A null button means the column has no
    // button, and then buttonName and buttonText are not used.
    const char* label;
    QLineEdit** field;
    const char* fieldName;
    QPushButton** button;
    const char* buttonName;
    const char* buttonText;
};

// Each column is placed at grid column c in the order listed: label in row 0, field in row 1 and
// the optional button in row 2. For example, the second column of the first grid has no button, so
// its row 2 stays empty. The grid has no parent until it is added to a layout.
QGridLayout* columnGrid(QWidget* parent, std::initializer_list<Column> columns) {
    auto* grid = new QGridLayout();
    int c = 0;
    for (const Column& column : columns) {
        grid->addWidget(new QLabel(uiform::tr(kAdminContext, column.label), parent), 0, c);
        *column.field = uiform::named(new QLineEdit(parent), column.fieldName);
        grid->addWidget(*column.field, 1, c);
        if (column.button) {
            *column.button = uiform::withText(new QPushButton(parent), column.buttonName,
                                              kAdminContext, column.buttonText);
            grid->addWidget(*column.button, 2, c);
        }
        ++c;
    }
    return grid;
}

QGroupBox* titledBox(QWidget* page, const char* name, const char* title) {
    auto* box = uiform::named(new QGroupBox(page), name);
    box->setTitle(uiform::tr(kAdminContext, title));
    return box;
}

// Twenty headers, one per table row: ten torque and loop-gain rows, then ten MIT limit rows. Their
// count and order must match the rows that AdminWidget fills.
const char* const kRowHeaders[] = {
    "额定扭矩[0x6076-0x00]", "扭矩因子[0x2110-0x00]", "最大扭矩",
    "堵转扭矩[0x2020-0x01]", "位置环KP[0x2013-0x01]", "位置环KI[0x2013-0x02]",
    "速度环KP[0x2012-0x01]", "速度环KI[0x2012-0x02]", "电流环KP[0x2010-0x01]",
    "电流环KI[0x2010-0x02]", "MIT P MIN[0x2140]",     "MIT P MAX[0x2141]",
    "MIT V MIN[0x2142]",     "MIT V MAX[0x2143]",     "MIT KP MIN[0x2144]",
    "MIT KP MAX[0x2145]",    "MIT KD MIN[0x2146]",    "MIT KD MAX[0x2147]",
    "MIT T MIN[0x2148]",     "MIT T MAX[0x2149]",
};

}  // namespace

void AdminWidgetForm::setupUi(QWidget* page) {
    // A page that already has an object name keeps it; only an unnamed page is named
    // "AdminWidget".
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("AdminWidget"));
    page->resize(1100, 900);
    page->setWindowTitle(uiform::tr(kAdminContext, "Form"));
    // Created with the page as parent, this becomes the page's layout. The group boxes are added
    // to it at the end, in display order.
    verticalLayout = uiform::named(new QVBoxLayout(page), "verticalLayout");

    groupBox = titledBox(page, "groupBox", "编码器对齐(此功能仅适用于行星V141及之前版本)");
    auto* v141 = new QVBoxLayout(groupBox);
    // The first grid covers reading the encoders and writing the offset. The second covers
    // resetting the zero point across a power cycle.
    v141->addLayout(columnGrid(
        groupBox,
        {{"第一编码器值", &txtFirst, "txtFirst", &btnRead, "btnRead", "读取编码器并计算"},
         {"第二编码器值", &txtSecond, "txtSecond", nullptr, nullptr, nullptr},
         {"计算后的偏移值", &txtOffset, "txtOffset", &btnWrite, "btnWrite", "写入偏移值并保存"},
         {"当前偏移值0x210d", &txtROffset, "txtROffset", &btnReadOffset, "btnReadOffset",
          "读取当前偏移值(0x210d)"}}));
    v141->addLayout(columnGrid(
        groupBox,
        {{"断电前位置(0x6064)", &txtPrePos, "txtPrePos", &btnRecord, "btnRecord", "记录当前位置"},
         {"断电后位置(0x6064)", &txtAfterPos, "txtAfterPos", &btnResetOriginalPoint,
          "btnResetOriginalPoint", "重新设置初始零点"},
         {"计算后的写入值", &txtCalcu, "txtCalcu", nullptr, nullptr, nullptr},
         {"当前偏移值0x607c", &txt6Offset, "txt6Offset", &btnRead607c, "btnRead607c",
          "读取当前偏移值(0x607c)"}}));

    groupBox_3 = titledBox(page, "groupBox_3", "编码器对齐(此功能仅适用于V142及之后版本)");
    auto* v142 = new QVBoxLayout(groupBox_3);
    auto* alignRow = new QHBoxLayout();
    btnAlign =
        uiform::withText(new QPushButton(groupBox_3), "btnAlign", kAdminContext, "编码器对齐");
    btnReadAlignRes = uiform::withText(new QPushButton(groupBox_3), "btnReadAlignRes",
                                       kAdminContext, "读取编码器对齐结果");
    txtReadAlignRes = uiform::named(new QLineEdit(groupBox_3), "txtReadAlignRes");
    btnSave = uiform::withText(new QPushButton(groupBox_3), "btnSave", kAdminContext, "保存");
    btnClear =
        uiform::withText(new QPushButton(groupBox_3), "btnClear", kAdminContext, "清空编码器对齐");
    for (QWidget* w : std::initializer_list<QWidget*>{btnAlign, btnReadAlignRes, txtReadAlignRes,
                                                      btnSave, btnClear})
        alignRow->addWidget(w);
    v142->addLayout(alignRow);
    label_9 = uiform::withText(
        new QLabel(groupBox_3), "label_9", kAdminContext,
        "V141及之前版本，210D!=0，代表做过编码器对齐。\nV142及之后版本，210D=0xA5A5****，"
        "表示编码器对做过对齐，将采用游标方式进行开机定位（否则是采用输出轴编码器数据线性度作为开机"
        "角度定位）。");
    v142->addWidget(label_9);

    groupBox_2 = titledBox(page, "groupBox_2", "生产日期SN码写入(此功能仅适用于V142及之后版本)");
    auto* date = new QVBoxLayout(groupBox_2);
    date->addLayout(
        columnGrid(groupBox_2,
                   {{"今日日期", &txtCurDate, "txtCurDate", &btnWriteDate, "btnWriteDate", "写入"},
                    {"当前值", &txtReadDate, "txtReadDate", &btnReadDate, "btnReadDate", "读取"}}));

    for (QGroupBox* box : {groupBox, groupBox_3, groupBox_2})
        box->setStyleSheet(QString::fromLatin1(kGroupStyle));

    groupBox_4 = titledBox(page, "groupBox_4", "参数验证");
    auto* verification = new QVBoxLayout(groupBox_4);
    auto* verifyRow = new QHBoxLayout();
    btnVertifyParam =
        uiform::withText(new QPushButton(groupBox_4), "btnVertifyParam", kAdminContext, "验证参数");
    lbVersion = uiform::named(new QLabel(groupBox_4), "lbVersion");
    verifyRow->addWidget(btnVertifyParam);
    verifyRow->addWidget(lbVersion, 1);
    verification->addLayout(verifyRow);
    // 20 rows and 2 columns, for the current value and the reference value. AdminWidget's
    // constructor then gives every cell an item.
    tableWidget = uiform::named(new QTableWidget(20, 2, groupBox_4), "tableWidget");
    tableWidget->setHorizontalHeaderLabels(
        {uiform::tr(kAdminContext, "当前值"), uiform::tr(kAdminContext, "参考值")});
    QStringList rows;
    for (const char* header : kRowHeaders) rows << uiform::tr(kAdminContext, header);
    tableWidget->setVerticalHeaderLabels(rows);
    verification->addWidget(tableWidget);

    // groupBox_3 comes before groupBox_2, so the on-screen order is V141 alignment, V142
    // alignment, date code, then verification.
    for (QGroupBox* box : {groupBox, groupBox_3, groupBox_2, groupBox_4})
        verticalLayout->addWidget(box);
}

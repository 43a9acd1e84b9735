/*
 * Builds the page's widgets in code: a grid holding the node id box, the checkable loop group with
 * the loop count and green message line, four rows of first and second target editors with their
 * initial texts, two check boxes and two buttons. Each widget gets the object name that the page's
 * field table and auto-connected slots look up. setupUi must run before any member pointer is
 * used. It ends by connecting the page's on_ slots by name.
 */
#include "motoritemwidgetform.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>

#include "uiform.h"

namespace {

// The page's own translation context, shared with the tr calls in MotorItemWidget.
const char* const kMotorItemContext = "MotorItemWidget";
// Green text, applied to both the hint label and lbInfo.
const char* const kInfoStyle = "QLabel{\n\tcolor:rgb(0, 255, 0);\n}";

// A label parented to parent, given an object name and its text translated in the page's context.
QLabel* label(QWidget* parent, const char* name, const char* text) {
    return uiform::withText(new QLabel(parent), name, kMotorItemContext, text);
}

}  // namespace

void MotorItemWidgetForm::setupUi(QWidget* page) {
    page->setWindowTitle(uiform::tr(kMotorItemContext, "Form"));
    auto* gridLayout = uiform::named(new QGridLayout(page), "gridLayout");
    gridLayout->setContentsMargins(0, 0, 0, 0);

    gridLayout->addWidget(label(page, "label_3", "电机ID："), 0, 0);
    spxID = uiform::named(new QSpinBox(page), "spxID");
    // Node ids of joints on the bus.
    spxID->setRange(1, 127);
    gridLayout->addWidget(spxID, 0, 1);

    gpxLoop = uiform::named(new QGroupBox(page), "gpxLoop");
    gpxLoop->setTitle(uiform::tr(kMotorItemContext, "往复运动"));
    gpxLoop->setCheckable(true);
    // Starts checked, so a fresh page sends the looping mode unless the group is cleared.
    gpxLoop->setChecked(true);
    auto* gridLayout_2 = uiform::named(new QGridLayout(gpxLoop), "gridLayout_2");
    spxLoopCnt = uiform::named(new QSpinBox(gpxLoop), "spxLoopCnt");
    // The range starts at 0 because the group's label reads 0 as unbounded looping.
    spxLoopCnt->setRange(0, 1000);
    spxLoopCnt->setValue(0);
    gridLayout_2->addWidget(spxLoopCnt, 0, 2);
    gridLayout_2->addWidget(label(gpxLoop, "label", "(循环次数,0代表无限循环)"), 0, 3);
    QLabel* hint = label(gpxLoop, "label_4", "提示:");
    hint->setStyleSheet(QLatin1String(kInfoStyle));
    gridLayout_2->addWidget(hint, 1, 2);
    lbInfo = uiform::named(new QLabel(gpxLoop), "lbInfo");
    lbInfo->setStyleSheet(QLatin1String(kInfoStyle));
    gridLayout_2->addWidget(lbInfo, 1, 3);
    gridLayout->addWidget(gpxLoop, 0, 2, 1, 2);

    // One grid row: a label in column 0, the first target's editor in column 1 and the second
    // target's editor in column 2, each editor stored through its member pointer.
    struct Row {
        const char* labelName;
        const char* labelText;
        QLineEdit** first;
        const char* firstName;
        const char* firstText;
        QLineEdit** second;
        const char* secondName;
        const char* secondText;
    };
    // The initial texts are read back as Double when Send is first pressed.
    const Row rows[] = {
        {"label_2", "目标位置：", &txtPP_pos, "txtPP_pos", "1000000", &txtPP_pos_2, "txtPP_pos_2",
         "2000000"},
        {"label_5", "加速度：", &txtPP_accVel, "txtPP_accVel", "1000000", &txtPP_accVel_2,
         "txtPP_accVel_2", "1000000"},
        {"label_6", "减速度：", &txtPP_decVel, "txtPP_decVel", "1000000", &txtPP_decVel_2,
         "txtPP_decVel_2", "1000000"},
        {"label_8", "速度：", &txtPP_vel, "txtPP_vel", "1000000", &txtPP_vel_2, "txtPP_vel_2",
         "1000000"},
    };
    // Row 0 holds the node id box and the group, so the editor rows are 1 to 4 and the check boxes
    // follow at rows 5 and 6.
    int r = 1;
    for (const Row& row : rows) {
        gridLayout->addWidget(label(page, row.labelName, row.labelText), r, 0);
        *row.first =
            uiform::named(new QLineEdit(QLatin1String(row.firstText), page), row.firstName);
        gridLayout->addWidget(*row.first, r, 1);
        *row.second =
            uiform::named(new QLineEdit(QLatin1String(row.secondText), page), row.secondName);
        // r advances only after the second editor is placed, so both editors share the label's
        // row.
        gridLayout->addWidget(*row.second, r++, 2);
    }

    cbxIsRelativePos =
        uiform::withText(new QCheckBox(page), "cbxIsRelativePos", kMotorItemContext, "相对位置");
    gridLayout->addWidget(cbxIsRelativePos, 5, 1);
    cbxIsImmediately =
        uiform::withText(new QCheckBox(page), "cbxIsImmediately", kMotorItemContext, "立即更新");
    cbxIsImmediately->setTristate(false);
    cbxIsImmediately->setChecked(true);
    gridLayout->addWidget(cbxIsImmediately, 6, 1);
    btnSend = uiform::withText(new QPushButton(page), "btnSend", kMotorItemContext, "开始");
    gridLayout->addWidget(btnSend, 7, 1);
    btnUpdate = uiform::withText(new QPushButton(page), "btnUpdate", kMotorItemContext, "更新");
    gridLayout->addWidget(btnUpdate, 7, 2);

    // Must come last: it matches slots only to children that already carry their object names.
    QMetaObject::connectSlotsByName(page);
}

/*
 * Builds the control panel in code: a title, the mode row, a stacked widget holding one page per
 * entry of modeparams::pages(), the Send and Update buttons and the joint line, all owned by the
 * panel. The combo's items are added in the same loop as the pages, so a combo index is the index
 * of its page. buildPage lays out each page's grid from its field table, so a field's place
 * decides its cell. Slots are connected by name last, so the panel's on_<name>_<signal> slots
 * depend on the object names given here.
 */
#include "controlwidgetform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ictlmode.h"
#include "modeparamfields.h"
#include "uiform.h"

namespace {

const char* const kPanelContext = "ControlWidget";

const char* const kPanelStyle =
    "QWidget{\n\tcolor:rgb(96,205,255);\n}\n"
    "QWidget#ControlWidget{\n\tborder:2px solid rgb(50,65,75);\n}\n"
    "QLineEdit{\n\tbackground-color:rgb(25,35,45);\n\tcolor:white;\n}\n"
    "QLineEdit:disabled{\n\tbackground-color:rgb(15,25,35);\n\tcolor:rgb(160,160,160);\n}\n"
    "QComboBox{\n\tbackground-color:rgb(25,35,45);\n\tcolor:white;\n}\n"
    "QComboBox:disabled{\n\tbackground-color:rgb(15,25,35);\n\tcolor:rgb(160,160,160);\n}\n"
    "QComboBox::down-arrow{\n\timage:url(:/down_arrow.png);\n}\n"
    "QPushButton{\n\tbackground-color:rgb(80,95,105);\n\tcolor:white;\n}\n"
    "QPushButton:disabled{\n\tbackground-color:rgb(120,120,120);\n}";
const char* const kTitleStyle = "QLabel{\n\tcolor:white;\n\tbackground-color:rgb(50,65,75);\n}";

// Grid columns of a page: label, first column, second column, unit; the right-hand column of the
// plan pages after them.
enum GridColumn { kLabel, kFirst, kSecond, kUnit, kRightLabel, kRightEditor, kRightUnit };

QLabel* label(QWidget* page, const char* text) {
    return new QLabel(uiform::tr(kPanelContext, text), page);
}

QLineEdit* editor(QWidget* page, const char* name) {
    return uiform::named(new QLineEdit(page), name);
}

QCheckBox* checkBox(QWidget* page, const char* name, const char* text) {
    return uiform::withText(new QCheckBox(page), name, kPanelContext, text);
}

void addUnit(QGridLayout* grid, QWidget* page, const char* unit, int row, int column) {
    if (unit) grid->addWidget(label(page, unit), row, column);
}

// Rows run down the page: the strategy row if any, then the loop box row, then one row per Row
// field. Right fields stack in the right-hand columns from row 1 when a strategy row exists, else
// from row 0.
QWidget* buildPage(const modeparams::Page& spec) {
    using modeparams::Place;
    auto* page = uiform::named(new QWidget(), spec.name);
    auto* grid = new QGridLayout(page);
    int row = 0;
    if (spec.strategyGroup) {
        for (int id = 0; id < 2; ++id) {
            // Button 0 reads 梯形规划 and button 1 正弦规划, in columns kFirst and kSecond; ControlWidget
            // finds them by these names to build its plan groups.
            auto* button = uiform::withText(new QRadioButton(page), spec.strategyButtons[id],
                                            kPanelContext, id == 0 ? "梯形规划" : "正弦规划");
            grid->addWidget(button, row, kFirst + id);
        }
        ++row;
    }
    if (spec.loopBox) {
        QCheckBox* box = checkBox(page, spec.loopBox, spec.loopBoxText);
        // A Top field shares the loop box's row, with its editor in the first column and its unit
        // in the second.
        const auto top =
            std::find_if(spec.fields.begin(), spec.fields.end(),
                         [](const modeparams::Field& f) { return f.place == Place::Top; });
        if (top == spec.fields.end()) {
            // The box heads the second column, which it switches on and off.
            grid->addWidget(box, row, kSecond);
        } else {
            grid->addWidget(box, row, kLabel);
            grid->addWidget(editor(page, top->widget), row, kFirst);
            addUnit(grid, page, top->unit, row, kSecond);
        }
        if (spec.modeClear == ICtlMode::MIT)
            grid->addWidget(checkBox(page, "cbxMitExpand", "扩展协议"), row, kUnit);
        ++row;
    }
    QMap<QString, int> rowOf;
    int rightRow = spec.strategyGroup ? 1 : 0;
    for (const modeparams::Field& field : spec.fields) {
        switch (field.place) {
            case Place::Row:
                // A Bool field is a check box carrying its own text, so it takes no label or unit
                // cells.
                if (field.type == modeparams::ValueType::Bool) {
                    grid->addWidget(checkBox(page, field.widget, field.label), row, kFirst);
                } else {
                    grid->addWidget(label(page, field.label), row, kLabel);
                    grid->addWidget(editor(page, field.widget), row, kFirst);
                    addUnit(grid, page, field.unit, row, kUnit);
                }
                // Remembers the row so that a Beside field can join it.
                rowOf.insert(QLatin1String(field.widget), row++);
                break;
            case Place::Beside: {
                // The partner's name is the field's name without its last two characters, so
                // txtPP_pos_2 sits in the second column of txtPP_pos's row.
                QString partner = QLatin1String(field.widget);
                partner.chop(2);  // "_2"
                grid->addWidget(editor(page, field.widget), rowOf.value(partner), kSecond);
                break;
            }
            case Place::Right:
                grid->addWidget(label(page, field.label), rightRow, kRightLabel);
                grid->addWidget(editor(page, field.widget), rightRow, kRightEditor);
                addUnit(grid, page, field.unit, rightRow++, kRightUnit);
                break;
            case Place::Top:
            case Place::None:
                break;
        }
    }
    // The row after the deeper of the two columns stretches, keeping the rows packed at the top.
    grid->setRowStretch(qMax(row, rightRow), 1);
    return page;
}

}  // namespace

void ControlWidgetForm::setupUi(QWidget* panel) {
    // Stored first, because find() searches from panel_.
    panel_ = panel;
    // This is the name the style sheet's QWidget#ControlWidget rule selects.
    panel->setObjectName(QStringLiteral("ControlWidget"));
    panel->setWindowTitle(uiform::tr(kPanelContext, "Form"));
    panel->setStyleSheet(QLatin1String(kPanelStyle));

    auto* outer = new QVBoxLayout(panel);
    auto* title = label(panel, "基本模式");
    title->setStyleSheet(QLatin1String(kTitleStyle));
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);

    auto* interWidget = uiform::named(new QWidget(panel), "interWidget");
    auto* inner = new QVBoxLayout(interWidget);
    auto* modeRow = new QHBoxLayout();
    modeRow->addWidget(label(interWidget, "当前模式："));
    cbxMode = uiform::named(new QComboBox(interWidget), "cbxMode");
    modeRow->addWidget(cbxMode, 1);
    inner->addLayout(modeRow);
    auto* line = uiform::named(new QFrame(interWidget), "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    inner->addWidget(line);

    stackedWidget = uiform::named(new QStackedWidget(interWidget), "stackedWidget");
    for (const modeparams::Page& page : modeparams::pages()) {
        stackedWidget->addWidget(buildPage(page));
        cbxMode->addItem(uiform::tr(kPanelContext, page.comboText));
    }
    inner->addWidget(stackedWidget, 1);

    auto* btnWidget = uiform::named(new QWidget(interWidget), "btnWidget");
    auto* buttons = new QHBoxLayout(btnWidget);
    btnSend = uiform::withText(new QPushButton(btnWidget), "btnSend", kPanelContext, "开始");
    btnUpdate = uiform::withText(new QPushButton(btnWidget), "btnUpdate", kPanelContext, "更新");
    buttons->addWidget(btnSend);
    buttons->addWidget(btnUpdate);
    inner->addWidget(btnWidget);
    lbMotionJoint = uiform::named(new QLabel(interWidget), "lbMotionJoint");
    inner->addWidget(lbMotionJoint);
    outer->addWidget(interWidget, 1);

    stackedWidget->setCurrentIndex(0);
    // Connected only after the combo and stack are filled and page 0 is current, so the signals of
    // that setup reach no slot.
    QMetaObject::connectSlotsByName(panel);
}
